/*
 * Turns a level in dB into a row of coloured segments. A segment stands for the level at its
 * middle, and both the painting and the lit count compare against that value. setLevel compares
 * the lit counts before and after a change to find the strip to repaint. The geometry comes from
 * bar(), worked out afresh from the component's size, so a resize leaves nothing stale.
 */
#include "ui/LevelMeter.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

namespace ui
{

LevelMeter::LevelMeter() = default;
LevelMeter::~LevelMeter() = default;

int LevelMeter::segmentCount (float barWidth)
{
    // Aims at 6 pixels a segment with a floor of 8: 132 pixels give 22 segments, 30 give 8. The
    // floor also keeps the pitch and segmentLevel from dividing by zero when the bar has no width.
    const int n = (int) (barWidth / 6.0f);
    return n < 9 ? 8 : n;
}

juce::Colour LevelMeter::segmentColour (float segmentDb)
{
    if (segmentDb > -0.5f)
        return juce::Colour (0xFFFF4B3Au);  // red: at and above 0 dB
    if (segmentDb > -6.0f)
        return juce::Colour (0xFFFFB84Du);  // amber
    return juce::Colour (0xFF9BE06Au);      // green
}

LevelMeter::Bar LevelMeter::bar() const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // A component narrower than 28 pixels is all caption, which leaves the bar a width of zero
    // rather than a negative one.
    const float captionWidth = std::min (w, 28.0f);
    const float barWidth = w - captionWidth;
    const float barHeight = std::min (9.0f, h);
    const int n = segmentCount (barWidth);
    return { captionWidth, (h - barHeight) / 2.0f, barWidth, barHeight, barWidth / (float) n, n };
}

int LevelMeter::litSegments (float dB) const
{
    // Segments light from the left: the count is the first one the level does not reach.
    const int n = bar().count;
    // With 22 segments the middles start at -58.5, -55.5 and -52.5 dB, so a level of -55 lights 2.
    int lit = 0;
    while (lit < n && dB >= segmentLevel (lit, n))
        ++lit;
    return lit;
}

juce::Rectangle<int> LevelMeter::segmentsArea (int first, int last) const
{
    const auto b = bar();
    return juce::Rectangle<float> (b.x + (float) first * b.pitch, b.y, (float) (last - first) * b.pitch,
                                   b.height)
        .getSmallestIntegerContainer();
}

void LevelMeter::setLevel (float newDb)
{
    // The old count has to be taken before levelDb is overwritten. Going from 3 lit to 5 repaints
    // segments 3 and 4.
    const int before = litSegments (levelDb), after = litSegments (newDb);
    levelDb = newDb;
    if (before != after)
        repaint (segmentsArea (std::min (before, after), std::max (before, after)));
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    const auto b = bar();

    g.setColour (juce::Colour (0xFF070707u));
    g.fillRoundedRectangle (b.x - 1.0f, b.y - 1.0f, b.width + 2.0f, b.height + 2.0f, 2.0f);

    for (int i = 0; i < b.count; ++i)
    {
        const float segmentDb = segmentLevel (i, b.count);
        const auto colour = segmentColour (segmentDb);
        // This must stay the same test as in litSegments, or setLevel would repaint a strip that
        // does not match what changed.
        const bool lit = levelDb >= segmentDb;

        g.setColour (lit ? colour
                         : juce::Colour ((juce::uint8) (colour.getRed() * 0.25f), (juce::uint8) (colour.getGreen() * 0.25f),
                                         (juce::uint8) (colour.getBlue() * 0.25f), (juce::uint8) 0x8c));
        g.fillRect (b.x + (float) i * b.pitch + 0.8f, b.y + 1.0f, b.pitch - 1.6f, b.height - 2.0f);
    }

    plateText (g, label, { 0.0f, 0.0f, b.x, h }, juce::Justification::centredLeft,
               engraved (9.5f, true, 0.12f), plateInkDim());
}

// A read-only level for screen readers.
std::unique_ptr<juce::AccessibilityHandler> LevelMeter::createAccessibilityHandler()
{
    struct Level : juce::AccessibilityRangedNumericValueInterface
    {
        explicit Level (LevelMeter& m) : meter (m) {}
        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return meter.levelDb; }
        void setValue (double) override {}
        AccessibleValueRange getRange() const override { return { { -60.0, 6.0 }, 0.1 }; }
        LevelMeter& meter;
    };

    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (LevelMeter& m)
            : AccessibilityHandler (m, juce::AccessibilityRole::progressBar, juce::AccessibilityActions {},
                                    Interfaces { std::make_unique<Level> (m) }),
              meter (m)
        {
        }
        juce::String getTitle() const override { return meter.label + " level"; }
        LevelMeter& meter;
    };

    return std::make_unique<Handler> (*this);
}

} // namespace ui
