#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui
{

// A push key of the rack that runs an action rather than setting a parameter: one caption, or
// several side by side with one of them lit to show a state (as the lamp of a Segmented switch).
// A click or Return presses it; a dimmed key draws faintly and ignores presses. It takes keyboard
// focus, and every key it does not use goes on to the host.
class Key : public juce::Component, public juce::SettableTooltipClient
{
public:
    Key (const juce::String& title, const juce::StringArray& captions, juce::Colour accent);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void setCaptions (const juce::StringArray& captions);
    void setLit (int caption);  // -1: none lit
    void setDimmed (bool dimmed);

    // What a click, Return or a screen reader's press does: nothing while dimmed, or, when it is
    // set, while `available` says no (the dimming is redrawn on a timer and may lag behind).
    void press();
    std::function<void()> onPress;
    std::function<bool()> available;
    bool isLive() const { return available ? available() : ! dimmed; }

    juce::StringArray captions;
    juce::Colour accent;
    int lit = -1;
    bool dimmed = false;
    bool hovering = false;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Key)
};

}  // namespace ui
