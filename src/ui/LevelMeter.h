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

    // Sets the level, repainting only the segments that light or go out.
    void setLevel (float newDb);

    // Segments lit at a level, and where segments first to last - 1 are drawn.
    int litSegments (float dB) const;
    juce::Rectangle<int> segmentsArea (int first, int last) const;

    static int segmentCount (float barWidth);
    static float segmentLevel (int index, int count) { return ((float) index + 0.5f) * 66.0f / (float) count - 60.0f; }
    static juce::Colour segmentColour (float segmentDb);

private:
    // The bar beside the caption, and the pitch of its segments.
    struct Bar
    {
        float x, y, width, height, pitch;
        int count;
    };
    Bar bar() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

} // namespace ui
