/*
 * Supplies the colours and drawing routines that JUCE widgets ask their look-and-feel for. The
 * constructor fills the colour table, which a widget falls back on when it has no colour of its
 * own. Toggle buttons are put together from artwork, with drawImageCentred placing the layers of
 * the lamp, while rotary sliders are drawn from plain shapes. The shared skin is read at paint
 * time, so a new pointer colour shows at the next repaint.
 */
#include "ui/TandemLook.h"

#include "TavroArt.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

namespace ui
{

TandemLook::TandemLook()
{
    using namespace juce;
    // Used for outlines and for the slider's value box, so that the value appears to be printed
    // straight on the panel.
    const auto transparent = Colours::transparentBlack;

    setColour (Slider::textBoxTextColourId, colours::text);
    setColour (Slider::textBoxOutlineColourId, transparent);
    setColour (Slider::textBoxBackgroundColourId, transparent);
    setColour (Slider::textBoxHighlightColourId, colours::copper.withAlpha ((uint8) 0x4c));
    setColour (Label::textColourId, colours::text);
    setColour (TextEditor::textColourId, colours::text);
    setColour (TextEditor::backgroundColourId, colours::well);
    setColour (TextEditor::outlineColourId, transparent);
    setColour (TextEditor::focusedOutlineColourId, transparent);
    setColour (CaretComponent::caretColourId, colours::text);
    setColour (ComboBox::backgroundColourId, Colour (0xFF111112u));
    setColour (ComboBox::outlineColourId, Colours::black);
    setColour (ComboBox::textColourId, colours::text);
    setColour (ComboBox::arrowColourId, colours::copper);
    setColour (PopupMenu::backgroundColourId, Colour (0xFF1A1A1Bu));
    setColour (PopupMenu::textColourId, colours::text);
    setColour (PopupMenu::highlightedBackgroundColourId, colours::copper.withAlpha ((uint8) 0x4c));
    setColour (TooltipWindow::backgroundColourId, Colour (0xFF1A1A1Bu));
    setColour (TooltipWindow::textColourId, colours::text);
    setColour (TooltipWindow::outlineColourId, colours::copper.withAlpha ((uint8) 0x80));
}

TandemLook::~TandemLook() = default;

void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float side, bool asMask)
{
    if (! image.isValid())
        return;

    // An image is drawn with the opacity of the current colour, so a translucent colour left by
    // earlier drawing would fade it. A mask needs that very alpha, which sets the strength of the
    // lamp's glow, so it is left alone there. The opacity set here stays in force after the call.
    if (! asMask)
        g.setOpacity (1.0f);

    g.drawImage (image, juce::Rectangle<float> (side, side).withCentre (centre), juce::RectanglePlacement::stretchToFit,
                 asMask);
}

void TandemLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Taking the lamp's tint from the tick colour lets a button have a lamp of its own colour by
    // setting that colour on itself.
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);
    const bool on = button.getToggleState();
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // The key, pressed in while held down or on.
    const auto key = on || down ? juce::ImageCache::getFromMemory (TavroArt::button_down_png, TavroArt::button_down_pngSize)
                                : juce::ImageCache::getFromMemory (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    art::nine (g, key, { -0.5f, -0.5f, w + 1.0f, h + 1.0f }, 22);

    // A key that is on gets no hover highlight.
    if (highlighted && ! on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRoundedRectangle (2.5f, 2.5f, w - 5.0f, h - 5.0f, 5.0f);
    }

    // The lamp: the artwork's lens has a radius of 0.234 of its width.
    const float H = h - 2.0f;
    // The lens diameter follows the key's height within limits: H = 24 gives 8.64, while H = 40 is
    // held at 11.
    const float D = juce::jlimit (7.0f, 11.0f, 0.36f * H);
    const juce::Point<float> c (1.0f + std::max (0.55f * H, 12.0f), 1.0f + H / 2.0f);
    const auto lit = tick.interpolatedWith (colours::lamp, 0.55f);
    // Scales the whole picture so that its lens, not its edge, comes out with diameter D. For D =
    // 8.64 that is 4.32 / 0.234, a square of about 18.5 pixels.
    const float side = 0.5f * D / (0.3f * 0.78f);

    // The unlit lamp is drawn in both states, as the glow is only a layer over it.
    drawImageCentred (g, juce::ImageCache::getFromMemory (TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize), c, side);

    if (on)
    {
        const auto glow = juce::ImageCache::getFromMemory (TavroArt::lamp_glow_png, TavroArt::lamp_glow_pngSize);
        if (glow.isValid())
        {
            // The mask takes the current colour, so the colour has to be set before each pass:
            // first a wide halo at 45 % opacity, then the lens itself at full strength.
            g.setColour (lit.withAlpha ((juce::uint8) 0x73));
            drawImageCentred (g, glow, c, 1.7f * side, true);
            g.setColour (lit);
            drawImageCentred (g, glow, c, side, true);
        }
        // A small glint up and to the left of the centre. It needs no artwork, so it appears even
        // when the glow image is invalid.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
        g.fillEllipse (juce::Rectangle<float> (0.28f * D, 0.28f * D).withCentre (c + juce::Point<float> (-0.08f * D, -0.10f * D)));
    }

    // The label, engraved into the key.
    const float tx = c.x + D / 2.0f + 4.0f;
    // The label gets what is left between the lamp and a 6 pixel margin on the right. On a very
    // narrow button this stops at zero instead of going negative.
    const float width = std::max (0.0f, std::max (0.0f, (w - 1.0f) - tx) - 6.0f);
    const auto text = button.getButtonText().toUpperCase();
    g.setFont (engraved (10.5f, true, 0.14f));
    // The shadow has to be drawn before the text, which covers all but its lower edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.drawText (text, juce::Rectangle<float> (tx, 2.0f, width, H), juce::Justification::centred, false);
    g.setColour (on ? colours::text : colours::dim);
    g.drawText (text, juce::Rectangle<float> (tx, 1.0f, width, H), juce::Justification::centred, false);
}

juce::Font TandemLook::getLabelFont (juce::Label&) { return uiFont (12.5f, false); }

juce::Label* TandemLook::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds and configures the label, so the changes below must follow this call
    // to take effect. The ink is read once here, and a box keeps that colour until it is made
    // again.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (engraved (11.5f, false, 0.06f));
    label->setColour (juce::Label::textColourId, plateInk().withAlpha ((juce::uint8) 0xd9));
    label->setJustificationType (juce::Justification::centred);
    return label;
}

// No rotary slider of the plug-in is drawn here (its knobs carry the pointer-knob look); this is a
// plain dark knob with an arc and a pointer in the skin's colours, for any other slider.
void TandemLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                   float startAngle, float endAngle, juce::Slider& slider)
{
    // The 4 pixel margin keeps the arcs inside the given area, since half of their 3 pixel stroke
    // falls outside the radius.
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (4.0f);
    const float radius = std::min (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    if (radius <= 1.0f)
        return;

    const auto centre = bounds.getCentre();
    // Angles are in radians, clockwise from the top. With a range of 1.2 pi to 2.8 pi, a sliderPos
    // of 0.5 gives 2 pi, and the pointer stands upright.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    juce::Path track, value;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, endAngle, true);
    // The value arc grows from the start angle, so a slider with zero in its middle is also filled
    // from its lower end.
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, startAngle, angle, true);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The arc takes the slider's own fill colour, while the pointer below takes the skin's.
    g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
    g.strokePath (value, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float knob = radius * 0.72f;
    g.setColour (juce::Colour (0xFF1C1C1Eu));
    g.fillEllipse (juce::Rectangle<float> (2.0f * knob, 2.0f * knob).withCentre (centre));
    g.setColour (skinStore().pointer);
    // Screen y grows downwards, hence the minus before the cosine. For a radius of 20 the knob's
    // is 14.4 and the pointer is 12.24 long, so it ends inside the rim.
    const juce::Point<float> tip (centre.x + knob * 0.85f * std::sin (angle), centre.y - knob * 0.85f * std::cos (angle));
    g.drawLine ({ centre, tip }, 2.0f);
}

} // namespace ui
