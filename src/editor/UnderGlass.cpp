#include "editor/UnderGlass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
struct Rgb
{
    float r, g, b;
};

Rgb read (const juce::PixelRGB& p) { return { (float) p.getRed(), (float) p.getGreen(), (float) p.getBlue() }; }

void write (juce::PixelRGB& p, Rgb c)
{
    auto byte = [] (float v) { return (juce::uint8) juce::jlimit (0.0f, 255.0f, v + 0.5f); };
    p.setARGB (255, byte (c.r), byte (c.g), byte (c.b));
}

template <typename Pixel>
Pixel& at (const juce::Image::BitmapData& data, int x, int y)
{
    return *reinterpret_cast<Pixel*> (data.getPixelPointer (x, y));
}
}  // namespace

void UnderGlass::setLayers (juce::Image baseIn, juce::Image filledIn, juce::Image inkIn, juce::Image glassIn)
{
    jassert (baseIn.getFormat() == juce::Image::RGB && filledIn.getFormat() == juce::Image::RGB
             && inkIn.getFormat() == juce::Image::RGB && glassIn.getFormat() == juce::Image::ARGB);
    jassert (baseIn.getBounds() == filledIn.getBounds() && baseIn.getBounds() == inkIn.getBounds()
             && baseIn.getBounds() == glassIn.getBounds());
    base = std::move (baseIn);
    filled = std::move (filledIn);
    ink = std::move (inkIn);
    glass = std::move (glassIn);
}

void UnderGlass::setCurve (const std::vector<juce::Point<float>>& points, const std::array<Stroke, 2>& strokes,
                           juce::Range<int> xs)
{
    // Shares of the fill and of the ink by squared distance to the line (1/32 px² apart), in 256ths.
    // The strokes are of one colour: their shares stack as alpha does.
    if (strokes != lutStrokes || lut.empty())
    {
        lutStrokes = strokes;
        reach = 0.5f;  // the fill's own edge
        for (const auto& stroke : strokes)
            reach = std::max (reach, stroke.halfWidth + 0.5f);
        lut.resize ((size_t) (reach * reach * lutSteps) + 2);
        for (size_t n = 0; n < lut.size(); ++n)
        {
            const float d = std::sqrt ((float) n / lutSteps);
            float clear = 1.0f;
            for (const auto& stroke : strokes)
                clear *= 1.0f - juce::jlimit (0.0f, 1.0f, stroke.halfWidth + 0.5f - d) * stroke.alpha;
            auto share = [] (float v) { return (juce::uint16) juce::roundToInt (256.0f * juce::jlimit (0.0f, 1.0f, v)); };
            lut[n] = { share (0.5f + d), share (0.5f - d), share (1.0f - clear) };
        }
    }

    // Each segment ready for a distance without a division.
    const int numPoints = (int) points.size();
    segments.resize ((size_t) std::max (numPoints - 1, 1));
    for (size_t k = 0; k < segments.size() && numPoints > 0; ++k)
    {
        const auto a = points[k], b = points[std::min (k + 1, points.size() - 1)];
        const auto ab = b - a;
        const float length2 = ab.x * ab.x + ab.y * ab.y;
        segments[k] = { a, ab, length2 > 0.0f ? 1.0f / length2 : 0.0f };
    }

    // What each column of the frame needs to know: the rows a stroke or the fill's edge may reach,
    // the segments near enough to matter, and the first row under the curve. The points go left
    // to right, so three walks along them find the points within reach of each column and its centre.
    constexpr int nowhere = std::numeric_limits<int>::max() / 2;
    columns.assign ((size_t) base.getWidth(), Column { nowhere, -nowhere, nowhere, 0, -1, false });
    int from = 0, to = 0, right = 0;
    xs = xs.getIntersectionWith ({ 0, base.getWidth() });
    for (int x = xs.getStart(); x < xs.getEnd() && numPoints > 0; ++x)
    {
        const float cx = (float) x + 0.5f;
        while (from < numPoints && points[(size_t) from].x < cx - reach)
            ++from;
        while (to < numPoints && points[(size_t) to].x < cx + reach)
            ++to;
        while (right < numPoints && points[(size_t) right].x < cx)
            ++right;
        if (cx + reach < points.front().x || cx - reach > points.back().x)
            continue;

        auto& column = columns[(size_t) x];
        const int first = std::max (from - 1, 0), last = std::min (to, numPoints - 1);
        column.firstSegment = first;
        column.lastSegment = std::max (first, last - 1);
        // A pixel within reach of a segment is within reach of its part over [cx - reach, cx + reach].
        float top = std::numeric_limits<float>::max(), bottom = -top;
        for (int k = column.firstSegment; k <= column.lastSegment; ++k)
        {
            const auto& segment = segments[(size_t) k];
            auto yAt = [&segment] (float at) {
                const float t = segment.ab.x > 0.0f ? juce::jlimit (0.0f, 1.0f, (at - segment.a.x) / segment.ab.x) : 0.0f;
                return segment.a.y + t * segment.ab.y;
            };
            const float y0 = segment.ab.x > 0.0f ? yAt (cx - reach) : segment.a.y;
            const float y1 = segment.ab.x > 0.0f ? yAt (cx + reach) : segment.a.y + segment.ab.y;
            top = std::min ({ top, y0, y1 });
            bottom = std::max ({ bottom, y0, y1 });
        }
        // Rows whose centre lies within reach: y + 0.5 >= top - reach and y + 0.5 <= bottom + reach.
        column.top = (int) std::ceil (top - reach - 0.5f);
        column.bottom = (int) std::floor (bottom + reach - 0.5f) + 1;

        // Below the curve the fill shows: from the first row whose centre is under it.
        if (cx >= points.front().x && cx <= points.back().x)
        {
            const int r = std::clamp (right, 1, numPoints - 1);
            const auto a = points[(size_t) r - 1], b = points[(size_t) r];
            const float curveY = b.x > a.x ? a.y + (b.y - a.y) * (cx - a.x) / (b.x - a.x) : b.y;
            column.fillFrom = (int) std::floor (curveY - 0.5f) + 1;
            column.spanned = true;
        }
    }
}

void UnderGlass::drawCurve (juce::Image& frame, juce::Rectangle<int> pixels)
{
    const auto area = pixels.getIntersection (base.getBounds()).getIntersection (frame.getBounds());
    if (area.isEmpty() || columns.size() != (size_t) base.getWidth())
        return;
    jassert (frame.getFormat() == juce::Image::RGB);

    const juce::Image::BitmapData out (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData under (base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData fill (filled, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData inks (ink, juce::Image::BitmapData::readOnly);
    const int stride = out.pixelStride;
    jassert (stride == under.pixelStride && stride == fill.pixelStride && stride == inks.pixelStride);

    // First the screen, row by row: above the curve as it is, under it filled, in runs that change
    // only where the curve crosses the row.
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* outRow = out.getPixelPointer (area.getX(), y);
        const auto* underRow = under.getPixelPointer (area.getX(), y);
        const auto* fillRow = fill.getPixelPointer (area.getX(), y);
        int runStart = 0;
        bool runFilled = y >= columns[(size_t) area.getX()].fillFrom;
        for (int i = 1; i <= area.getWidth(); ++i)
        {
            const bool filledHere = i < area.getWidth() && y >= columns[(size_t) (area.getX() + i)].fillFrom;
            if (i < area.getWidth() && filledHere == runFilled)
                continue;
            std::memcpy (outRow + runStart * stride, (runFilled ? fillRow : underRow) + runStart * stride,
                         (size_t) ((i - runStart) * stride));
            runStart = i;
            runFilled = filledHere;
        }
    }

    // Then, column by column, the pixels within reach of the line: their distance to it, then the
    // fill's share and the ink's.
    const float reach2 = reach * reach;
    distances.resize ((size_t) area.getHeight());
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        const auto& column = columns[(size_t) x];
        const int top = std::max (column.top, area.getY()), bottom = std::min (column.bottom, area.getBottom());
        if (top >= bottom)
            continue;

        const int rows = bottom - top;
        float* d2 = distances.data();
        std::fill (d2, d2 + rows, reach2);
        const float px = (float) x + 0.5f;
        for (int k = column.firstSegment; k <= column.lastSegment; ++k)
        {
            // Written without calls or branches, so that the rows go four or eight at a time.
            const auto& segment = segments[(size_t) k];
            const float abx = segment.ab.x, aby = segment.ab.y, inverse = segment.inverseLength2;
            const float ax = px - segment.a.x, axab = ax * abx;
            const float ay0 = (float) top + 0.5f - segment.a.y;
            float* __restrict column2 = d2;
            for (int r = 0; r < rows; ++r)
            {
                const float ay = ay0 + (float) r;
                float t = (axab + ay * aby) * inverse;
                t = t < 0.0f ? 0.0f : t;
                t = t > 1.0f ? 1.0f : t;
                const float dx = ax - t * abx, dy = ay - t * aby;
                const float dd = dx * dx + dy * dy;
                column2[r] = dd < column2[r] ? dd : column2[r];
            }
        }

        for (int r = 0; r < rows; ++r)
        {
            if (d2[r] >= reach2)  // out of every stroke's reach, and a whole pixel off the fill's edge
                continue;
            const int y = top + r;
            const auto& shares = lut[(size_t) (d2[r] * lutSteps)];
            const int fillShare = y >= column.fillFrom ? shares.fillBelow : column.spanned ? shares.fillAbove : 0;
            const auto* b = under.getPixelPointer (x, y);
            const auto* f = fill.getPixelPointer (x, y);
            const auto* c = inks.getPixelPointer (x, y);
            auto* pixel = out.getPixelPointer (x, y);
            for (int channel = 0; channel < 3; ++channel)
            {
                const int mixed = b[channel] + (((f[channel] - b[channel]) * fillShare) >> 8);
                pixel[channel] = (juce::uint8) (mixed + (((c[channel] - mixed) * shares.ink) >> 8));
            }
        }
    }
}

void UnderGlass::drawUnderGlass (juce::Image& frame, juce::Rectangle<int> pixels, const juce::Image& picture) const
{
    const auto area = pixels.getIntersection (glass.getBounds())
                          .getIntersection (frame.getBounds())
                          .getIntersection (picture.getBounds() + pixels.getPosition());
    if (area.isEmpty())
        return;
    jassert (frame.getFormat() == juce::Image::RGB && picture.getFormat() == juce::Image::ARGB);

    const juce::Image::BitmapData out (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData over (glass, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData marks (picture, juce::Image::BitmapData::readOnly);

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto& m = at<juce::PixelARGB> (marks, x - pixels.getX(), y - pixels.getY());
            if (m.getAlpha() == 0)
                continue;
            // X' = (1 - a) X + a glass + (1 - glassAlpha) m, m premultiplied.
            const auto& g = at<juce::PixelARGB> (over, x, y);
            auto& pixel = at<juce::PixelRGB> (out, x, y);
            const float a = (float) m.getAlpha() / 255.0f, through = 1.0f - (float) g.getAlpha() / 255.0f;
            const auto now = read (pixel);
            write (pixel, { (1.0f - a) * now.r + a * (float) g.getRed() + through * (float) m.getRed(),
                            (1.0f - a) * now.g + a * (float) g.getGreen() + through * (float) m.getGreen(),
                            (1.0f - a) * now.b + a * (float) g.getBlue() + through * (float) m.getBlue() });
        }
}
