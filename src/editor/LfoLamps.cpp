/*
 * Shows a sweep position from 0 to 1 as a row of eight lamps that fill from left to right. A new
 * position goes through show, which stores it and invalidates just the lamps whose brightness
 * differs; paint then works out each lamp from the stored value. Both rely on the same brightness
 * and geometry helpers, so what is invalidated matches what is drawn. Screen readers get the same
 * stored position as a percentage.
 */
#include "editor/LfoLamps.h"

#include "editor/Accents.h"
#include "ui/Drawing.h"

LfoLamps::LfoLamps()
{
    setInterceptsMouseClicks (false, false);
    setTitle ("LFO");
}

LfoLamps::~LfoLamps() = default;

// Each lamp covers an eighth of the range. At position 0.3 the product is 2.4, so lamps 0 and 1
// are full, lamp 2 is at 0.4 and the rest are dark.
float LfoLamps::brightness (float position, int lamp) { return juce::jlimit (0.0f, 1.0f, 8.0f * position - (float) lamp); }

namespace
{
// A lamp's lens size and centre in a row of eight across a component of size w x h.
struct LampGeometry
{
    float size, cellWidth, cy;

    static LampGeometry of (float w, float h)
    {
        // The bottom 13 pixels belong to the label that paint draws, so the two figures must
        // change together. A height of 31 leaves a row of 18 and lenses of 14, their largest size.
        const float rowHeight = h - 13.0f;
        return { std::min (14.0f, rowHeight - 4.0f), w / 8.0f, rowHeight / 2.0f };
    }

    juce::Point<float> centre (int lamp) const { return { ((float) lamp + 0.5f) * cellWidth, cy }; }
};

juce::Rectangle<float> circle (float diameter, juce::Point<float> at)
{
    return juce::Rectangle<float> (diameter, diameter).withCentre (at);
}
}  // namespace

void LfoLamps::show (float position)
{
    // Moving from 0.30 to 0.31 changes lamp 2 alone, from 0.4 to 0.48, so one area is repainted.
    // The comparison needs the old value, hence shown is updated after the loop.
    for (int i = 0; i < 8; ++i)
        if (! juce::exactlyEqual (brightness (position, i), brightness (shown, i)))
            repaint (lampArea (i));
    shown = position;
}

juce::Rectangle<int> LfoLamps::lampArea (int lamp) const
{
    // The glow is the widest thing a lamp draws.
    const auto geometry = LampGeometry::of ((float) getWidth(), (float) getHeight());
    return circle (3.2f * geometry.size, geometry.centre (lamp))
        .getSmallestIntegerContainer()
        .expanded (1)
        .getIntersection (getLocalBounds());
}

void LfoLamps::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto geometry = LampGeometry::of (w, h);
    const float s = geometry.size;

    for (int i = 0; i < 8; ++i)
    {
        // Glow areas can overlap, so a neighbour that reaches into the clip is redrawn as well and
        // its light isn't cut off.
        if (! g.clipRegionIntersects (lampArea (i)))
            continue;  // most ticks repaint one lamp

        const float b = brightness (shown, i);
        const auto c = geometry.centre (i);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8c));
        g.fillEllipse (circle (s + 5.0f, c + juce::Point<float> (0.6f, 0.9f)));
        g.setColour (juce::Colour (0xFF1A1614u));
        g.fillEllipse (circle (s + 4.0f, c));

        if (b > 0.01f)
        {
            // The gradient ends at 1.6 s, the radius of the circle filled below, so the glow fades
            // to nothing exactly at its edge.
            g.setGradientFill (juce::ColourGradient (kLamp.withAlpha (0.45f * b), c, kLamp.withAlpha ((juce::uint8) 0),
                                                     c + juce::Point<float> (1.6f * s, 0.0f), true));
            g.fillEllipse (circle (3.2f * s, c));
        }

        // The lens: dark brown when unlit, pale cream in its highlight and amber at its rim when lit.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF3A2A18u).interpolatedWith (juce::Colour (0xFFFFE7B0u), b),
                                                 c + juce::Point<float> (-0.2f * s, -0.25f * s),
                                                 juce::Colour (0xFF1C140Cu).interpolatedWith (kLamp, b),
                                                 c + juce::Point<float> (0.5f * s, 0.5f * s), true));
        g.fillEllipse (circle (s, c));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (c.x - 0.34f * s, c.y - 0.33f * s, 0.34f * s, 0.22f * s);
    }

    // Laying out text costs more than drawing a lamp: only when a repaint reaches it.
    const juce::Rectangle<float> label { 0.0f, h - 13.0f, w, 13.0f };
    if (g.clipRegionIntersects (label.getSmallestIntegerContainer().expanded (2)))
        ui::plateText (g, "LFO", label, juce::Justification::centred, ui::engraved (9.0f, true, 0.25f), ui::plateInkDim());
}

// A read-only value for screen readers: where the sweep is, 0 to 100 %.
std::unique_ptr<juce::AccessibilityHandler> LfoLamps::createAccessibilityHandler()
{
    // Reads the stored position at each query, so it needs no update from show. It holds a
    // reference to the lamps and must not outlive them.
    struct Position : juce::AccessibilityRangedNumericValueInterface
    {
        explicit Position (LfoLamps& l) : lamps (l) {}
        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return 100.0 * lamps.shown; }
        void setValue (double) override {}
        AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }
        LfoLamps& lamps;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<Position> (*this) });
}
