#include "editor/SweepView.h"

#include "TavroArt.h"
#include "editor/Accents.h"
#include "engine/ResponseModel.h"
#include "processor/PhaserProcessor.h"
#include "ui/Drawing.h"
#include "ui/Palette.h"
#include "ui/RackSkin.h"

SweepView::SweepView (PhaserProcessor& p) : processor (p)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (true);  // the bezel covers every pixel of the view
}

SweepView::~SweepView() = default;

SweepView::Inputs SweepView::currentInputs() const
{
    return { processor.currentParams ((double) processor.hostBpm.load()),
             processor.displaySampleRate.load (std::memory_order_relaxed),
             processor.sweepHzA.load(),
             processor.sweepHzB.load(),
             processor.sweepWeightA.load(),
             processor.sweepWeightB.load(),
             processor.duckDb.load() };
}

void SweepView::refresh()
{
    // An idle host (nothing moving, the glide arrived) costs no drawing at all.
    if (! primed || ! settled || ! (currentInputs() == drawn))
        repaint();
}

juce::String SweepView::statusText (int mode, int stages, double rate, int shape, bool key)
{
    static const char* const modes[] = { "CLASSIC", "DUAL", "BARBER-POLE" };
    auto text = juce::String (modes[juce::jlimit (0, 2, mode)]) + "   " + juce::String (stages) + " STAGES   "
                + juce::String (rate, rate < 1.0 ? 2 : 1) + " Hz";
    if (shape == 4 && mode != 2)
        text << (key ? "   FOLLOWING THE KEY" : "   FOLLOWING YOUR PLAYING");
    return text;
}

juce::String SweepView::duckingText (float duckDb, bool key)
{
    if (! (duckDb > 0.3f))
        return {};
    return juce::String (key ? "KEY " : "") + "DUCKING -" + juce::String (duckDb, 1) + " dB";
}

// The plot inside the screen: -30 dB at the bottom, +14 dB at the top, 20 Hz to 20 kHz across,
// under a 16-pixel status line and over 14 pixels of frequency labels.
SweepView::Plot SweepView::Plot::of (float w, float h)
{
    const float height = std::max (h - 64.0f, 0.0f);
    return { 16.0f, std::max (w - 32.0f, 0.0f), 36.0f, height, 36.0f + height };
}

float SweepView::Plot::x (double hz) const { return x0 + width * (float) (std::log (hz / 20.0) / 6.907755278982137); }

float SweepView::Plot::y (float dB) const
{
    const float v = dB < -30.0f ? 0.0f : std::min (dB, 14.0f) + 30.0f;
    return bottom - v * height / 44.0f;
}

juce::Image SweepView::layer (juce::Rectangle<int> bounds, float scale, bool opaque,
                              const std::function<void (juce::Graphics&)>& paintLayer)
{
    juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                       juce::roundToInt ((float) bounds.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintLayer (g);
    return image;
}

void SweepView::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getLocalBounds();
    const int pixelWidth = juce::roundToInt ((float) bounds.getWidth() * scale);

    if (! juce::approximatelyEqual (scale, layerScale) || screenLayer.getWidth() != pixelWidth
        || screenLayer.getHeight() != juce::roundToInt ((float) bounds.getHeight() * scale))
    {
        layerScale = scale;
        screenLayer = layer (bounds, scale, true, [this] (juce::Graphics& lg) { paintScreen (lg); });
        glassLayer = layer (bounds, scale, false, [this] (juce::Graphics& lg) { paintGlass (lg); });
    }

    g.drawImage (screenLayer, bounds.toFloat());
    paintCurve (g);
    g.drawImage (glassLayer, bounds.toFloat());
}

void SweepView::paintScreen (juce::Graphics& g)
{
    using juce::uint8;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Bezel and screen.
    g.setColour (juce::Colours::white.withAlpha ((uint8) 0x1a));
    g.fillRoundedRectangle (-3.0f, -2.0f, w + 6.0f, h + 6.0f, 8.0f);
    g.setColour (juce::Colour (0xFF050605u));
    g.fillRoundedRectangle (-3.0f, -3.0f, w + 6.0f, h + 6.0f, 8.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF0B0807u).interpolatedWith (skinStore().lamp, 0.05f), 0.0f, 0.0f,
                                             juce::Colour (0xFF030303u), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((uint8) 0xb2), 0.0f, 0.0f,
                                             juce::Colours::transparentBlack, 0.0f, 12.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, 12.0f, 6.0f);

    const auto plot = Plot::of (w, h);
    const float x0 = plot.x0, plotW = plot.width, top = plot.top, plotH = plot.height, bottom = plot.bottom;

    g.setFont (ui::uiFont (9.0f, true));
    for (double hz : { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const float x = plot.x (hz);
        if (plotH > 0.0f)
        {
            g.setColour (ui::colours::border.withAlpha ((uint8) 0x73));
            g.fillRect ((float) (int) x, top, 1.0f, plotH);
        }
        g.setColour (ui::colours::dim.withAlpha ((uint8) 0xa6));
        const auto label = hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + "k" : juce::String ((int) hz);
        g.drawText (label, juce::Rectangle<float> (x - 16.0f, bottom + 2.0f, 32.0f, 12.0f), juce::Justification::centred, true);
    }

    if (plotW > 0.0f)
    {
        const std::pair<float, uint8> levels[] = { { 42.0f, 0x66 }, { 30.0f, 0xcc }, { 18.0f, 0x66 }, { 6.0f, 0x66 } };
        for (const auto& [v, alpha] : levels)
        {
            g.setColour (ui::colours::border.withAlpha (alpha));
            g.fillRect (x0, (float) (int) (bottom - v * plotH / 44.0f), plotW, 1.0f);
        }
    }
}

void SweepView::paintCurve (juce::Graphics& g)
{
    using juce::uint8;
    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());
    const float x0 = plot.x0, plotW = plot.width, top = plot.top, bottom = plot.bottom;

    // The curve, from the model of what the engine is doing now.
    const auto in = currentInputs();
    const auto& params = in.params;
    const float sweepA = in.sweepA, sweepB = in.sweepB, duckDb = in.duckDb;
    const double duckGain = duckDb >= 100.0f ? 0.0 : std::pow (10.0, -duckDb / 20.0);
    const double wetMix = (double) params.mix * duckGain;

    juce::Path curve, fill;
    fill.startNewSubPath (x0, bottom);
    float largestStep = 0.0f;

    for (int i = 0; i < numPoints; ++i)
    {
        auto r = (float) ph::responseDb (frequency (i), in.sampleRate, sweepA, sweepB, in.weightA, in.weightB, params.mode,
                                         params.stages, params.spread, params.feedback, wetMix);
        if (primed)
        {
            largestStep = std::max (largestStep, std::abs (r - history[(size_t) i]));
            r = history[(size_t) i] + (r - history[(size_t) i]) * 0.5f;
        }
        history[(size_t) i] = r;

        const juce::Point<float> point (plot.x (frequency (i)), plot.y (r));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        fill.lineTo (point);
    }
    settled = primed && largestStep < 0.002f;  // the glide has arrived: nothing left to move
    primed = true;
    drawn = in;
    fill.lineTo (x0 + plotW, bottom);
    fill.closeSubPath();

    g.setGradientFill (juce::ColourGradient (kAccent.withAlpha ((uint8) 0x47), 0.0f, top, kAccent.withAlpha ((uint8) 0x05),
                                             0.0f, bottom, false));
    g.fillPath (fill);
    const juce::PathStrokeType glow (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (kAccent.withAlpha ((uint8) 0x40));
    g.strokePath (curve, glow);
    g.setColour (kAccent);
    g.strokePath (curve, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Where the notches are being swept: A always, B in Dual and Barber.
    auto marker = [&] (float hz, juce::Colour colour) {
        g.setColour (colour.withAlpha ((uint8) 0xcc));
        g.fillRoundedRectangle (plot.x (juce::jlimit (20.0, 20000.0, (double) hz)) - 1.5f, top, 3.0f, 8.0f, 1.5f);
    };
    marker (sweepA, kMotion);
    if (params.mode != 0)
        marker (sweepB, kMode);

    // Status line and ducking read-out.
    const juce::Rectangle<float> status (16.0f, 14.0f, plotW, 16.0f);
    g.setFont (ui::uiFont (10.0f, true));
    g.setColour (ui::colours::dim);
    g.drawText (statusText (params.mode, params.stages, params.rate, params.shape, params.key), status,
                juce::Justification::centredLeft, true);

    if (const auto ducking = duckingText (duckDb, params.key); ducking.isNotEmpty())
    {
        g.setColour (kChar);
        g.drawText (ducking, status, juce::Justification::centredRight, true);
    }
}

void SweepView::paintGlass (juce::Graphics& g)
{
    using juce::uint8;
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The glass, its sheen and rim.
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path screen;
        screen.addRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);
        g.reduceClipRegion (screen);
        g.setOpacity (0.3f);
        const auto glass = juce::ImageCache::getFromMemory (TavroArt::glass_png, TavroArt::glass_pngSize);
        if (glass.isValid())
            g.drawImage (glass, juce::Rectangle<float> (0.0f, 0.0f, w, h));
        g.setOpacity (1.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((uint8) 0x17), 0.0f, 0.0f,
                                             juce::Colours::white.withAlpha ((uint8) 0), 0.25f * w, 0.55f * h, false));
    g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 6.0f);
    g.setColour (juce::Colours::white.withAlpha ((uint8) 0x0f));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
}
