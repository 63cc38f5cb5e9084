#include "ui/Knob.h"

#include "ui/Drawing.h"
#include "ui/Keys.h"
#include "ui/RackSkin.h"

namespace ui
{

Knob::Knob (juce::RangedAudioParameter* parameter, const juce::String& captionText, juce::Colour colour,
            bool bipolar)
    : caption (captionText)
{
    slider.parameter = parameter;
    if (parameter != nullptr)
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setVelocityBasedMode (false);
    slider.setMouseDragSensitivity (220);
    slider.getProperties().set ("bipolar", bipolar);

    if (parameter != nullptr)
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);

    // Screen readers name it by its caption and read the parameter's own text as its value.
    slider.setTitle (caption);
    slider.setWantsKeyboardFocus (true);
    addAndMakeVisible (slider);
}

Knob::~Knob() = default;

std::optional<double> Knob::Dial::valueAfter (const juce::KeyPress& key)
{
    if (isHostShortcut (key))
        return {};

    double travel = 0.0;
    if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::rightKey))
        travel = 0.01;
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::leftKey))
        travel = -0.01;
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        travel = 0.1;
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        travel = -0.1;
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        return getMinimum();
    else if (key.isKeyCode (juce::KeyPress::endKey))
        return getMaximum();
    else
        return {};

    // Along the knob's travel, so a skewed range moves as evenly as it turns; a stepped one moves
    // at least one step.
    const double now = getValue();
    const auto& range = getNormalisableRange();
    const double proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (now) + travel);
    double next = range.snapToLegalValue (proportionOfLengthToValue (proportion));
    if (const double step = range.interval; step > 0.0 && std::abs (next - now) < step * 0.5)
        next = now + (travel > 0.0 ? step : -step);
    return juce::jlimit (getMinimum(), getMaximum(), next);
}

bool Knob::Dial::keyPressed (const juce::KeyPress& key)
{
    const auto next = valueAfter (key);
    if (! next.has_value())
        return false;  // every other key, Space among them, goes on to the host

    // One gesture per key, as a host records a click; the attachment only sets the value.
    if (parameter != nullptr && ! juce::approximatelyEqual (*next, getValue()))
    {
        nudged (true);
        parameter->beginChangeGesture();
        setValue (*next, juce::sendNotificationSync);
        parameter->endChangeGesture();
        nudged (false);
    }
    return true;
}

void Knob::Dial::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    nudged (true);
    juce::Slider::mouseWheelMove (e, wheel);
    nudged (false);
}

void Knob::resized()
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, getWidth(), 18);
    // The value box is typed into after a double-click; Tab moves between knobs, not into it.
    for (auto* child : slider.getChildren())
        child->setWantsKeyboardFocus (false);
    const int top = std::min (getHeight(), 18);
    slider.setBounds (0, top, getWidth(), getHeight() - top);
}

void Knob::paint (juce::Graphics& g)
{
    const auto colour = isEnabled() ? plateInk().withAlpha ((juce::uint8) 0xe6) : plateInkDim().withAlpha ((juce::uint8) 0x80);
    plateText (g, caption.toUpperCase(), { 0.0f, 0.0f, (float) getWidth(), (float) std::min (getHeight(), 16) },
               juce::Justification::centred, engraved (10.0f, skinStore().plate, 0.2f), colour);
}

} // namespace ui
