/*
 * Draws a rotary slider in layers from back to front: printed scale, two shadows, then the knob
 * artwork turned to the slider's position. Every length derives from the smaller side of the
 * slider's area, so the drawing keeps its proportions at any size. Without a valid knobImage a
 * plain ivory disc stands in for the artwork.
 */
#include "editor/ChickenLook.h"

ChickenLook::ChickenLook() = default;
ChickenLook::~ChickenLook() = default;

void ChickenLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float startAngle, float endAngle, juce::Slider& slider)
{
    const float R = (float) std::min (width, height) / 2.0f - 3.0f;
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    // Angles run clockwise from straight up: 0 gives (0, -1), a quarter turn gives (1, 0).
    auto along = [] (float angle) { return juce::Point<float> (std::sin (angle), -std::cos (angle)); };

    // The printed scale: eleven ticks, the ends and the middle longer and brighter.
    for (int i = 0; i <= 10; ++i)
    {
        const float angle = startAngle + (float) i / 10.0f * (endAngle - startAngle);
        const bool major = i % 5 == 0;
        g.setColour (tickColour.withAlpha ((juce::uint8) (major ? 0xe6 : 0x99)));
        g.drawLine ({ c + along (angle) * (0.8f * R), c + along (angle) * ((major ? 0.95f : 0.9f) * R) }, major ? 1.6f : 1.1f);
    }

    // Two soft shadows, cast towards the lower right.
    const float r = 0.62f * R;
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x4c));
    g.fillEllipse (juce::Rectangle<float> (2.3f * r, 2.3f * r).withCentre (c + juce::Point<float> (0.18f * r, 0.26f * r)));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (juce::Rectangle<float> (2.7f * r, 2.7f * r).withCentre (c + juce::Point<float> (0.25f * r, 0.36f * r)));

    // Leaving here also keeps the scale below from dividing by the zero width of a null image.
    if (! knobImage.isValid())
    {
        g.setColour (juce::Colour (0xFFECE4CEu));
        g.fillEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c));
        return;
    }

    // The artwork's pointer points up; its body (radius 0.231 of the width) is drawn with radius r.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const auto W = (float) knobImage.getWidth();
    const float scale = r / (0.42f * W * 0.55f);

    g.setOpacity (slider.isEnabled() ? 1.0f : 0.6f);
    // The order matters: the image's centre goes to the origin first, so that it turns and scales
    // about itself, and only then moves to c. W serves for both axes, so the artwork must be
    // square.
    g.drawImageTransformed (knobImage, juce::AffineTransform::translation (-W / 2.0f, -W / 2.0f)
                                           .rotated (angle)
                                           .scaled (scale)
                                           .translated (c));
    g.setOpacity (1.0f);
}
