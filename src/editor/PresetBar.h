#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/Bank.h"

namespace presets
{

// The header strip that shows the current factory preset (category above, name below), steps
// through the presets with its two arrows and offers them all in a categorised menu. Marks the
// category "  -  EDITED" once the parameters no longer match what the preset set.
class PresetBar : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    PresetBar (Bank& bank, juce::Colour accent);
    ~PresetBar() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void timerCallback() override;

    // The menu the bar shows: a section per category, items with ID = list index + 1.
    juce::PopupMenu buildMenu() const;

    // Steps to the previous or next preset, wrapping around the list.
    void step (int direction);

    // What happens when the menu closes with a result (0: dismissed).
    void menuChosen (int result);

    // The preset the bar shows: the bank's current one when it is in the list, else -1.
    int shownPreset() const;

    // What the two text lines say now.
    juce::String nameLine() const;
    juce::String categoryLine() const;

    Bank* bank;
    juce::Colour accent;
    bool hovering = false;
    bool edited = false;
    bool menuOpen = false;
    int shownIndex = -2;

private:
    void loadPreset (int index);
    void showMenu();
    bool differsFromLoad() const;
    bool keyPressed (const juce::KeyPress&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

} // namespace presets
