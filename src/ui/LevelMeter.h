#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui
{

// A horizontal LED bar graph from -60 to +6 dB with a caption on its left.
class LevelMeter : public juce::Component
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String label;
    float levelDb = -60.0f;

    static int segmentCount (float barWidth);
    static float segmentLevel (int index, int count) { return ((float) index + 0.5f) * 66.0f / (float) count - 60.0f; }
    static juce::Colour segmentColour (float segmentDb);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace ui
