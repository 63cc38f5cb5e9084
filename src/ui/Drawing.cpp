/*
 * Paints the rack's lettering, panels and screw slots straight into the caller's graphics context.
 * The inks and the strength of shadows and highlights are read from the shared skinStore() on each
 * call, so a changed skin shows at the next repaint. paintSection builds on the rest: it draws its
 * lettering with plateText and measures the title with textWidth to place the subtitle. The
 * context's font and colour are left changed.
 */
#include "ui/Drawing.h"

#include "TavroArt.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

namespace ui
{

juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

juce::Font engraved (float height, bool bold, float extraKerning)
{
    return uiFont (height, bold).withExtraKerningFactor (extraKerning);
}

juce::Colour plateInk() { return skinStore().plate ? skinStore().ink : colours::text; }
juce::Colour plateInkDim() { return skinStore().plate ? skinStore().inkDim : colours::dim; }

void plateText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                juce::Justification justification, const juce::Font& font, juce::Colour colour)
{
    const auto& skin = skinStore();
    g.setFont (font);
    // Alpha 0x73 is about 45 per cent and 0x8c about 55, so the plate still shows through the
    // offset copy.
    g.setColour (skin.plate && skin.lightPlate ? juce::Colours::white.withAlpha ((juce::uint8) 0x73)
                                               : juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
    g.drawText (text, area.translated (0.0f, 1.0f), justification, false);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // A count of -1 takes in all glyphs from the first, and true counts white space as part of the
    // width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void paintSection (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                   const juce::String& subtitle, juce::Colour accent)
{
    const bool light = skinStore().lightPlate;
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();
    // Leaves 18 units free on each side. The title starts 12 further in: a panel 200 wide gives
    // inner 164 and a title from x + 30 to x + 182. The clamps keep the widths from going negative
    // in a narrow panel.
    const float inner = std::max (w - 36.0f, 0.0f);

    // The highlight lies one unit below the dark outline drawn over it, so it reaches one unit
    // past the bottom of area. The half units centre each one-unit stroke on whole units.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (light ? 0x8c : 0x1a)));
    g.drawRoundedRectangle (x + 0.5f, y + 1.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (light ? 0x4c : 0x8c)));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);

    if (title.isEmpty())
        return;

    g.setColour (accent.interpolatedWith (plateInk(), light ? 0.35f : 0.15f));
    g.fillRoundedRectangle (x + 18.0f, y + 17.5f, 4.0f, 13.0f, 1.5f);

    const auto titleFont = engraved (14.0f, true, 0.3f);
    const auto titleText = title.toUpperCase();
    const float titleRight = x + 30.0f + std::max (inner - 12.0f, 0.0f);
    plateText (g, titleText, { x + 30.0f, y + 12.0f, std::max (inner - 12.0f, 0.0f), 24.0f },
               juce::Justification::centredLeft, titleFont, plateInk());

    if (subtitle.isEmpty())
        return;

    // The subtitle follows the title and is left out when it does not fit.
    const auto subtitleFont = engraved (9.0f, true, 0.22f);
    const auto subtitleText = subtitle.toUpperCase();
    // Measures the same upper-case text and font as were drawn. A title 80.3 wide rounds up to 81
    // and puts the subtitle at x + 123; in a panel 200 wide that leaves it 59 units.
    const float sx = x + 30.0f + std::ceil (textWidth (titleFont, titleText)) + 12.0f;

    if (titleRight >= sx + std::ceil (textWidth (subtitleFont, subtitleText)))
        plateText (g, subtitleText, { sx, y + 12.0f, std::max (titleRight - sx, 0.0f), 24.0f },
                   juce::Justification::centredLeft, subtitleFont, plateInkDim());
}

} // namespace ui

void rackSlot (juce::Graphics& g, juce::Point<float> centre)
{
    const bool light = ui::skinStore().lightPlate;
    const juce::Rectangle<float> slot (centre.x - 7.5f, centre.y - 12.0f, 15.0f, 24.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (light ? 0x59 : 0x80)));
    g.fillRoundedRectangle (slot.translated (0.0f, -1.0f), 7.5f);
    g.setColour (juce::Colour (0xFF060607u));
    g.fillRoundedRectangle (slot, 7.5f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (light ? 0x8c : 0x1f)));
    g.drawLine (slot.getX() + 3.0f, slot.getBottom() + 0.5f, slot.getRight() - 3.0f, slot.getBottom() + 0.5f, 1.0f);

    // The screw head is 0.33 of the artwork's width: drawn with a radius of 6.
    const auto screw = juce::ImageCache::getFromMemory (TavroArt::screw_png, TavroArt::screw_pngSize);
    if (screw.isValid())
    {
        // The 0.33 is applied to the radius: 6 / 0.33 makes the image about 18.2 units wide, more
        // than the 15 of the slot.
        const float side = 6.0f / 0.33f;
        // Images are drawn with the current fill's opacity, which the translucent highlight colour
        // above has lowered.
        g.setOpacity (1.0f);
        g.drawImage (screw, juce::Rectangle<float> (side, side).withCentre ({ centre.x, centre.y + 2.0f }));
    }
}
