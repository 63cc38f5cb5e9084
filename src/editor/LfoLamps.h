#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Eight round lamps that light from the left up to where the sweep is, like a bar graph, with the
// engraved caption "LFO" beneath. The editor's timer moves `smoothed` and shows it now and then.
class LfoLamps : public juce::Component
{
public:
    LfoLamps();
    ~LfoLamps() override;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Brightness of lamp i (0..7) for a position in [0, 1].
    static float brightness (float position, int lamp);

    // Shows a new position, repainting only the lamps whose brightness it changes.
    void show (float position);

    // Where lamp i and its glow are drawn.
    juce::Rectangle<int> lampArea (int lamp) const;

    float shown = 0.0f;     // the position drawn, 0 to 1
    float smoothed = 0.0f;  // where the timer's smoothing has got to

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoLamps)
};
