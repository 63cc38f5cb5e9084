#include "ui/LevelMeter.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

namespace ui
{

LevelMeter::LevelMeter() = default;
LevelMeter::~LevelMeter() = default;

int LevelMeter::segmentCount (float barWidth)
{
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

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float captionWidth = std::min (w, 28.0f);
    const float barWidth = w - captionWidth;
    const float barHeight = std::min (9.0f, h);
    const float by = (h - barHeight) / 2.0f;

    g.setColour (juce::Colour (0xFF070707u));
    g.fillRoundedRectangle (captionWidth - 1.0f, by - 1.0f, barWidth + 2.0f, barHeight + 2.0f, 2.0f);

    const int n = segmentCount (barWidth);
    const float pitch = barWidth / (float) n;

    for (int i = 0; i < n; ++i)
    {
        const float segmentDb = segmentLevel (i, n);
        const auto colour = segmentColour (segmentDb);
        const bool lit = levelDb >= segmentDb;

        g.setColour (lit ? colour
                         : juce::Colour ((juce::uint8) (colour.getRed() * 0.25f), (juce::uint8) (colour.getGreen() * 0.25f),
                                         (juce::uint8) (colour.getBlue() * 0.25f), (juce::uint8) 0x8c));
        g.fillRect (captionWidth + (float) i * pitch + 0.8f, by + 1.0f, pitch - 1.6f, barHeight - 2.0f);
    }

    plateText (g, label, { 0.0f, 0.0f, captionWidth, h }, juce::Justification::centredLeft, engraved (9.5f, true, 0.12f),
               plateInkDim());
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
