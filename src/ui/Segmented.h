#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

// A row of push keys for a choice parameter: the selected key is pressed in and lit by a small lamp
// bar. Follows the parameter (host automation included) and sets it with one gesture per click.
class Segmented : public juce::Component, public juce::SettableTooltipClient
{
public:
    Segmented (juce::RangedAudioParameter& parameter, const juce::StringArray& labels, juce::Colour accent);
    ~Segmented() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // The segment under an x position in component pixels.
    int indexAt (int x) const;

    // Selects a segment as the user would, through the parameter.
    void choose (int index);

    juce::StringArray labels;
    juce::Colour accent;
    int selected = 0;
    int hovered = -1;

private:
    class SegmentAccessor;

    bool keyPressed (const juce::KeyPress&) override;

    juce::ParameterAttachment attachment;
    juce::OwnedArray<SegmentAccessor> accessors;  // one invisible radio button per segment, for screen readers

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Segmented)
};

// The row of push keys both Segmented and Key draw, in `area`: a well with one key per label, the
// selected one pressed in and lit, the hovered one brightened, `pressed` (if any) held down.
void paintKeyRow (juce::Graphics& g, juce::Rectangle<float> area, const juce::StringArray& labels,
                  int selected, int hovered, juce::Colour accent, int pressed = -1);

} // namespace ui
