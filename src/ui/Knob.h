#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace ui
{

// A captioned rotary knob bound to one parameter, with an editable value box below it.
// Double-click (or Alt-click) returns it to the parameter's default. It takes keyboard focus: the
// arrows move it by a hundredth of its travel, Page Up/Down by a tenth, Home/End to its ends.
class Knob : public juce::Component
{
public:
    // Unbound (a picture of a knob) without a parameter.
    Knob (juce::RangedAudioParameter* parameter, const juce::String& caption, juce::Colour colour, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The rotary itself: a slider that knows the keys of a knob and lets every other key through.
    class Dial : public juce::Slider
    {
    public:
        bool keyPressed (const juce::KeyPress&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

        // The value a key moves the knob to; none for a key a knob does not use.
        std::optional<double> valueAfter (const juce::KeyPress&);

        juce::RangedAudioParameter* parameter = nullptr;  // a key's change is one gesture on it

        // Told before (true) and after (false) a wheel or key move: the steps of a nudge, unlike
        // a drag, come as a gesture each.
        std::function<void (bool)> onNudge;

    private:
        void nudged (bool starting)
        {
            if (onNudge)
                onNudge (starting);
        }
    };

    Dial slider;
    juce::String caption;

private:
    std::unique_ptr<juce::SliderParameterAttachment> attachment;  // released before the slider

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace ui
