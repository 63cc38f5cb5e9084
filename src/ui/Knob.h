#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ui
{

// A captioned rotary knob bound to one parameter, with an editable value box below it.
// Double-click (or Alt-click) returns it to the parameter's default.
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption,
          juce::Colour colour, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    juce::String caption;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;  // released before the slider

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace ui
