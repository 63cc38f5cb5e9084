#include "editor/SweepView.h"

#include "TavroArt.h"
#include "editor/Accents.h"
#include "engine/ResponseModel.h"
#include "parameters/ValueText.h"
#include "processor/PhaserProcessor.h"
#include "ui/Drawing.h"
#include "ui/ImageHelpers.h"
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
    const auto& feed = processor.feed();
    return { ph::Params (processor.parameters.snapshot(), (double) feed.hostBpm.load()),
             feed.sampleRate.load (std::memory_order_relaxed),
             feed.sweepHzA.load(),
             feed.sweepHzB.load(),
             feed.sweepWeightA.load(),
             feed.sweepWeightB.load(),
             feed.duckDb.load() };
}

bool SweepView::refresh()
{
    const auto in = currentInputs();
    // An idle host (nothing moving, the glide arrived) costs no drawing at all.
    if (primed && settled && in == drawn)
        return false;

    const bool first = ! primed;
    glide (in);
    auto next = nextFrame (settled);
    if (first)
        repaint();
    else
        repaintChanges (shown, next);
    shown = std::move (next);
    return true;
}

void SweepView::glide (const Inputs& in)
{
    const auto& params = in.params;
    const double duckGain = in.duckDb >= 100.0f ? 0.0 : std::pow (10.0, -in.duckDb / 20.0);
    const double wetMix = (double) params.mix * duckGain;

    static const auto frequencies = [] {
        std::array<double, numPoints> hz {};
        for (int i = 0; i < numPoints; ++i)
            hz[(size_t) i] = frequency (i);
        return hz;
    }();
    std::array<float, numPoints> levels {};
    ph::responseDb (frequencies.data(), levels.data(), levels.size(), in.sampleRate, in.sweepA, in.sweepB, in.weightA,
                    in.weightB, params.mode, params.stages, params.spread, params.feedback, wetMix);

    float largestStep = 0.0f;
    for (int i = 0; i < numPoints; ++i)
    {
        auto r = levels[(size_t) i];
        auto& h = history[(size_t) i];
        if (primed)
        {
            largestStep = std::max (largestStep, std::abs (r - h));
            r = h + (r - h) * 0.5f;
        }
        h = r;
    }
    settled = primed && largestStep < 0.002f;  // the glide has arrived: nothing left to move
    primed = true;
    drawn = in;
}

// The frame for the glide and the last inputs. A point that would move by less than a quarter of a
// device pixel keeps its place until it moves further or the curve comes to rest (exact): it would
// draw the same pixels, give or take a level of antialiasing.
SweepView::Frame SweepView::nextFrame (bool exact) const
{
    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());
    const float step = 0.25f / (layerScale > 0.0f ? layerScale : 1.0f);

    const auto& params = drawn.params;
    Frame next;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const bool moves = std::abs (plot.y (history[i]) - plot.y (shown.curveDb[i])) >= step;
        next.curveDb[i] = exact || moves ? history[i] : shown.curveDb[i];
    }
    next.sweepA = drawn.sweepA;
    next.sweepB = drawn.sweepB;
    next.markB = params.mode != 0;
    next.status = statusText (params.mode, params.stages, params.rate, params.shape, params.key);
    next.ducking = duckingText (drawn.duckDb, params.key);
    return next;
}

void SweepView::repaintChanges (const Frame& from, const Frame& to)
{
    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());
    // Drawn in place, many small areas make every drawing operation clip to a long list: one will do.
    for (const auto& area : curveChanges (plot, from.curveDb, to.curveDb, onPixelGrid ? 40 : 1))
        ask (area);

    auto marker = [this, &plot] (float hz)
    {
        const auto r = juce::Rectangle<float> (plot.x (juce::jlimit (20.0, 20000.0, (double) hz)) - 1.5f,
                                               plot.top, 3.0f, 8.0f);
        ask (r.getSmallestIntegerContainer().expanded (1));
    };
    if (! juce::exactlyEqual (from.sweepA, to.sweepA))
    {
        marker (from.sweepA);
        marker (to.sweepA);
    }
    if (from.markB != to.markB || (to.markB && ! juce::exactlyEqual (from.sweepB, to.sweepB)))
    {
        marker (from.sweepB);
        marker (to.sweepB);
    }

    if (from.status != to.status || from.ducking != to.ducking)
        ask (statusArea (plot).getSmallestIntegerContainer());
}

void SweepView::ask (juce::Rectangle<int> area)
{
    // Ticks that go on without a paint (a window that is not being drawn) leave it all to the next.
    if (pendingAreas.size() < 64)
        pendingAreas.push_back (area);
    else
        paintAll = true;
    repaint (area);
}

namespace
{
// The curve's two strokes: a wide faint glow under a thin line, in the accent colour.
constexpr float kGlowWidth = 5.0f, kLineWidth = 1.8f;
constexpr juce::uint8 kGlowAlpha = 0x40;

// How far the drawing of a segment reaches beyond its ends: half the glow's width and a pixel of
// antialiasing, in the view's units (at 100 %; a zoom scales it with everything else).
constexpr float kReach = 4.0f;

juce::int64 areaOf (juce::Rectangle<float> r)
{
    return (juce::int64) (r.getWidth() * r.getHeight());
}
}  // namespace

std::vector<juce::Rectangle<int>> SweepView::curveChanges (const Plot& plot,
                                                           const std::array<float, numPoints>& from,
                                                           const std::array<float, numPoints>& to,
                                                           size_t maxAreas)
{
    // Each segment that moved covers the box of its old and new ends, widened by the reach.
    // Neighbouring boxes merge where that costs no area (their overlap pays for it), then the
    // cheapest merges go on until there are no more than maxAreas.
    const float step = plot.width / (numPoints - 1);

    std::vector<juce::Rectangle<float>> boxes;
    for (size_t i = 0; i + 1 < from.size(); ++i)
    {
        if (juce::exactlyEqual (from[i], to[i]) && juce::exactlyEqual (from[i + 1], to[i + 1]))
            continue;

        const auto [lo, hi] =
            std::minmax ({ plot.y (from[i]), plot.y (from[i + 1]), plot.y (to[i]), plot.y (to[i + 1]) });
        const float x = plot.x0 + step * (float) i;
        const auto box = juce::Rectangle<float>::leftTopRightBottom (x - kReach, lo - kReach,
                                                                     x + step + kReach, hi + kReach);

        if (! boxes.empty() && areaOf (boxes.back().getUnion (box)) <= areaOf (boxes.back()) + areaOf (box))
            boxes.back() = boxes.back().getUnion (box);
        else
            boxes.push_back (box);
    }

    while (boxes.size() > std::max<size_t> (maxAreas, 1))
    {
        size_t best = 0;
        auto bestCost = std::numeric_limits<juce::int64>::max();
        for (size_t i = 0; i + 1 < boxes.size(); ++i)
            if (const auto cost =
                    areaOf (boxes[i].getUnion (boxes[i + 1])) - areaOf (boxes[i]) - areaOf (boxes[i + 1]);
                cost < bestCost)
            {
                bestCost = cost;
                best = i;
            }
        boxes[best] = boxes[best].getUnion (boxes[best + 1]);
        boxes.erase (boxes.begin() + (std::ptrdiff_t) best + 1);
    }

    std::vector<juce::Rectangle<int>> areas;
    for (const auto& box : boxes)
        areas.push_back (box.getSmallestIntegerContainer());
    return areas;
}

juce::String SweepView::statusText (int mode, int stages, double rate, int shape, bool key)
{
    auto text = params::statusWord (params::mode, mode) + "   " + juce::String (stages) + " STAGES   "
                + juce::String (rate, rate < 1.0 ? 2 : 1) + " Hz";
    if (shape == ph::envelope && mode != ph::barber)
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
    if (! primed)  // painted before the first tick: the model as it is
    {
        glide (currentInputs());
        shown = nextFrame (true);
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = getLocalBounds();
    const int pixelWidth = juce::roundToInt ((float) bounds.getWidth() * scale);

    if (! juce::approximatelyEqual (scale, layerScale) || screenLayer.getWidth() != pixelWidth
        || screenLayer.getHeight() != juce::roundToInt ((float) bounds.getHeight() * scale))
        makeLayers (scale);

    // On whole device pixels the display is kept as a picture: what the ticks asked for is redrawn
    // into it area by area, pixel by pixel, and a paint is one blit. Elsewhere (a zoom of 125 %) it
    // is drawn in place.
    onPixelGrid = onDevicePixels (scale);
    if (! onPixelGrid)
    {
        frame = {};
        pendingAreas.clear();
        paintAll = false;
        paintInPlace (g);
        return;
    }

    if (! frame.isValid())
    {
        frame = juce::Image (juce::Image::RGB, screenLayer.getWidth(), screenLayer.getHeight(), false);
        paintAll = true;
    }

    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());
    devicePoints.resize ((size_t) numPoints);
    for (int i = 0; i < numPoints; ++i)
        devicePoints[(size_t) i] = juce::Point<float> (plot.x (frequency (i)), plot.y (shown.curveDb[(size_t) i])) * layerScale;

    // What the ticks asked for, as areas that do not overlap, is redrawn into the frame once; then
    // the frame is blitted once through the window's clip (what was asked, and any expose).
    juce::RectangleList<int> asked;
    if (paintAll)
        asked.add (bounds);
    else
        for (const auto& area : pendingAreas)
            asked.add (area);

    const auto askedPixels = (asked.getBounds().toFloat() * layerScale).getSmallestIntegerContainer();
    underGlass.setCurve (devicePoints,
                         { UnderGlass::Stroke { 0.5f * kGlowWidth * layerScale, (float) kGlowAlpha / 255.0f },
                           UnderGlass::Stroke { 0.5f * kLineWidth * layerScale, 1.0f } },
                         askedPixels.getHorizontalRange());
    const auto marks = marksPixels (plot);
    for (const auto& area : asked)
        paintFrame (area, marks);
    art::drawCached (g, frame, bounds.toFloat());
    pendingAreas.clear();
    paintAll = false;
}

void SweepView::paintInPlace (juce::Graphics& g)
{
    if (const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        ! screenLayer.isValid() || ! juce::approximatelyEqual (scale, layerScale))
        makeLayers (scale);
    const auto bounds = getLocalBounds().toFloat();
    art::drawCached (g, screenLayer, bounds);
    paintCurve (g);
    paintMarks (g);
    art::drawCached (g, glassLayer, bounds);
}

bool SweepView::onDevicePixels (float scale) const
{
    // The view's origin and size on the device, from its place in the top-level component and the
    // scale the top level is shown at.
    const auto unit = getTopLevelComponent()->getLocalArea (this, juce::Rectangle<float> (1.0f, 1.0f));
    if (! (unit.getWidth() > 0.0f))
        return false;
    const float topScale = scale / unit.getWidth();
    auto whole = [] (float v) { return std::abs (v - std::round (v)) < 0.01f; };
    return whole (unit.getX() * topScale) && whole (unit.getY() * topScale) &&
           whole ((float) getWidth() * scale) && whole ((float) getHeight() * scale);
}

void SweepView::makeLayers (float scale)
{
    const auto bounds = getLocalBounds();
    layerScale = scale;
    screenLayer = layer (bounds, scale, true, [this] (juce::Graphics& lg) { paintScreen (lg); });
    glassLayer = layer (bounds, scale, false, [this] (juce::Graphics& lg) { paintGlass (lg); });
    frame = {};

    // The screen through the glass, and the same with the curve's fill wherever it may reach (its
    // top is the curve, drawn pixel by pixel; its sides and floor are the plot's, drawn here).
    auto throughGlass = [this] (juce::Image under) {
        juce::Graphics g (under);
        g.drawImageAt (glassLayer, 0, 0);
        return under;
    };
    auto filledScreen = screenLayer.createCopy();
    {
        juce::Graphics g (filledScreen);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto plot = Plot::of ((float) getWidth(), (float) getHeight());
        g.setGradientFill (fillGradient (plot));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.x (frequency (0)), plot.top - 1.0f,
                                                                plot.x (frequency (numPoints - 1)), plot.bottom));
    }
    juce::Image ink (juce::Image::RGB, screenLayer.getWidth(), screenLayer.getHeight(), false);
    ink.clear (ink.getBounds(), kAccent);
    underGlass.setLayers (throughGlass (screenLayer.createCopy()), throughGlass (filledScreen), throughGlass (ink),
                          glassLayer);
}

// Redraws an area of the kept picture as a paint in place would draw it: the screen, the curve,
// the marks and the glass.
void SweepView::paintFrame (juce::Rectangle<int> area, const juce::RectangleList<int>& marks)
{
    const auto pixels =
        (area.toFloat() * layerScale).getSmallestIntegerContainer().getIntersection (frame.getBounds());
    if (pixels.isEmpty())
        return;

    underGlass.drawCurve (frame, pixels);
    for (const auto& mark : marks)
        if (const auto part = mark.getIntersection (pixels); ! part.isEmpty())
            paintMarksInto (part);
}

// Where the markers and the status line may draw, on the device.
juce::RectangleList<int> SweepView::marksPixels (const Plot& plot) const
{
    juce::RectangleList<int> areas;
    auto add = [&] (juce::Rectangle<float> r) { areas.add ((r * layerScale).getSmallestIntegerContainer().expanded (1)); };
    for (float hz : { shown.sweepA, shown.sweepB })
        add ({ plot.x (juce::jlimit (20.0, 20000.0, (double) hz)) - 1.5f, plot.top, 3.0f, 8.0f });
    add (statusArea (plot));
    return areas;
}

void SweepView::paintMarksInto (juce::Rectangle<int> pixels)
{
    if (marksPicture.getWidth() < pixels.getWidth() || marksPicture.getHeight() < pixels.getHeight())
        marksPicture = juce::Image (juce::Image::ARGB, std::max (pixels.getWidth(), marksPicture.getWidth()),
                                    std::max (pixels.getHeight(), marksPicture.getHeight()), false);
    auto picture = marksPicture.getClippedImage (pixels.withZeroOrigin());
    picture.clear (picture.getBounds());
    {
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (layerScale).translated ((float) -pixels.getX(), (float) -pixels.getY()));
        paintMarks (g);
    }
    underGlass.drawUnderGlass (frame, pixels, picture);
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

juce::Rectangle<float> SweepView::statusArea (const Plot& plot)
{
    return { 16.0f, 14.0f, plot.width, 16.0f };
}

// The curve: its fill down to the plot's floor, the glow and the line.
void SweepView::paintCurve (juce::Graphics& g)
{
    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());

    juce::Path curve, fill;
    fill.startNewSubPath (plot.x (frequency (0)), plot.bottom);
    for (int i = 0; i < numPoints; ++i)
    {
        const juce::Point<float> point (plot.x (frequency (i)), plot.y (shown.curveDb[(size_t) i]));
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
        fill.lineTo (point);
    }
    fill.lineTo (plot.x (frequency (numPoints - 1)), plot.bottom);
    fill.closeSubPath();

    g.setGradientFill (fillGradient (plot));
    g.fillPath (fill);
    g.setColour (kAccent.withAlpha (kGlowAlpha));
    g.strokePath (curve, juce::PathStrokeType (kGlowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (kAccent);
    g.strokePath (curve, juce::PathStrokeType (kLineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::ColourGradient SweepView::fillGradient (const Plot& plot)
{
    return { kAccent.withAlpha ((juce::uint8) 0x47), 0.0f, plot.top, kAccent.withAlpha ((juce::uint8) 0x05), 0.0f,
             plot.bottom, false };
}

// The markers of the swept notches, the status line and the ducking read-out.
void SweepView::paintMarks (juce::Graphics& g)
{
    using juce::uint8;
    const auto plot = Plot::of ((float) getWidth(), (float) getHeight());

    // Where the notches are being swept: A always, B in Dual and Barber.
    auto marker = [&] (float hz, juce::Colour colour) {
        g.setColour (colour.withAlpha ((uint8) 0xcc));
        g.fillRoundedRectangle (plot.x (juce::jlimit (20.0, 20000.0, (double) hz)) - 1.5f, plot.top, 3.0f,
                                8.0f, 1.5f);
    };
    marker (shown.sweepA, kMotion);
    if (shown.markB)
        marker (shown.sweepB, kMode);

    const auto status = statusArea (plot);
    if (! g.clipRegionIntersects (status.getSmallestIntegerContainer()))
        return;
    g.setFont (ui::uiFont (10.0f, true));
    g.setColour (ui::colours::dim);
    g.drawText (shown.status, status, juce::Justification::centredLeft, true);

    if (shown.ducking.isNotEmpty())
    {
        g.setColour (kChar);
        g.drawText (shown.ducking, status, juce::Justification::centredRight, true);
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
