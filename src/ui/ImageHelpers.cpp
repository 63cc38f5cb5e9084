#include "ui/ImageHelpers.h"

#include <array>
#include <cmath>

namespace
{
// One row or column of a nine-slice: where it goes, what it takes and how much it stretches.
struct Band
{
    float start, size;      // destination, in screen units
    int source, sourceSize; // image pixels
    float scale;
    bool drawn;
};

// The three bands along one axis. The first two reach 0.75 units past their end, under the next
// band, so no seam shows between them when the pieces are antialiased. With `snap` (the device
// pixels per unit) the two inner edges sit on whole device pixels instead, and each band is clipped
// to end where the next begins.
std::array<Band, 3> bands (float from, float to, int imageSize, int border, float snap)
{
    const float d = (float) border / 2.0f;
    const int middleSource = imageSize - 2 * border;
    auto onPixel = [snap] (float x) { return snap > 0.0f ? std::round (x * snap) / snap : x; };
    const float first = onPixel (from + d), last = onPixel (to - d);
    const float middle = last - first;

    return { {
        { from, first - from, 0, border, border > 0 ? (first - from + 0.75f) / (float) border : 0.0f, d > 0.0f },
        { first, middle, border, middleSource, middleSource > 0 ? (middle + 0.75f) / (float) middleSource : 0.0f,
          middle > 0.0f && middleSource > 0 },
        { last, to - last, imageSize - border, border, border > 0 ? (to - last) / (float) border : 0.0f, d > 0.0f },
    } };
}

// Whether every pixel of the image is opaque, worked out once per image and kept with it.
bool isOpaque (const juce::Image& image)
{
    static const juce::Identifier key ("tavro_opaque");
    auto* properties = image.getProperties();
    if (properties == nullptr)
        return false;
    if (const auto* known = properties->getVarPointer (key))
        return (bool) *known;

    bool opaque = true;
    if (image.hasAlphaChannel())
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight() && opaque; ++y)
            for (int x = 0; x < image.getWidth() && opaque; ++x)
                opaque = pixels.getPixelColour (x, y).getAlpha() == 255;
    }
    properties->set (key, opaque);
    return opaque;
}

// The part of an axis a band may paint: from where it starts to where the next drawn band starts;
// the outer edges are left to the piece itself.
juce::Range<float> clipOf (const std::array<Band, 3>& b, size_t i)
{
    constexpr float far = 1.0e6f;
    const float start = i == 0 ? -far : b[i].start;
    float end = far;
    for (size_t j = i + 1; j < b.size(); ++j)
        if (b[j].drawn)
        {
            end = b[j].start;
            break;
        }
    return { start, std::max (start, end) };
}
} // namespace

void art::nine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> dest, int border)
{
    g.setOpacity (1.0f);

    const int width = image.isValid() ? image.getWidth() : 0;
    const int height = image.isValid() ? image.getHeight() : 0;

    // Opaque pieces may overlap: the one on top hides the other. Translucent ones would add up their
    // alpha where they overlap and show a dark tick at each seam, so they meet on a device pixel
    // and each paints only its own side of it.
    const bool clipped = image.isValid() && ! isOpaque (image);
    const float snap = clipped ? g.getInternalContext().getPhysicalPixelScaleFactor() : 0.0f;
    const auto columns = bands (dest.getX(), dest.getRight(), width, border, snap);
    const auto rows = bands (dest.getY(), dest.getBottom(), height, border, snap);

    for (size_t r = 0; r < rows.size(); ++r)
    {
        for (size_t c = 0; c < columns.size(); ++c)
        {
            const auto& row = rows[r];
            const auto& column = columns[c];
            if (! row.drawn || ! column.drawn)
                continue;

            const auto piece = image.getClippedImage ({ column.source, row.source, column.sourceSize, row.sourceSize });
            if (! piece.isValid())
                continue;

            const auto transform = juce::AffineTransform::scale (column.scale, row.scale).translated (column.start, row.start);
            if (! clipped)
            {
                g.drawImageTransformed (piece, transform);
                continue;
            }

            const auto xs = clipOf (columns, c), ys = clipOf (rows, r);
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path area;
            area.addRectangle (xs.getStart(), ys.getStart(), xs.getLength(), ys.getLength());
            g.reduceClipRegion (area);
            g.drawImageTransformed (piece, transform);
        }
    }
}

void art::tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, juce::Point<float> origin)
{
    if (! image.isValid())
    {
        g.setColour (juce::Colours::transparentBlack);  // an empty fill: nothing to see
        return;
    }

    g.setFillType (juce::FillType (image, juce::AffineTransform::scale (0.5f).translated (origin)));
    g.fillRect (area);
}

void art::drawCached (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    drawCached (g, image, area, g.getClipBounds());
}

void art::drawCached (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                      juce::Rectangle<int> part)
{
    if (! image.isValid() || area.isEmpty())
        return;

    const float sx = (float) image.getWidth() / area.getWidth(),
                sy = (float) image.getHeight() / area.getHeight();
    const auto shown = part.getIntersection (g.getClipBounds()).toFloat().getIntersection (area);

    // A picture shown at another scale than it was made at is resampled, which reads the neighbours
    // of the pixels it shows: two more on each side.
    const float device = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool oneToOne =
        std::abs (sx - device) < 0.002f * device && std::abs (sy - device) < 0.002f * device;
    const auto pixels =
        juce::Rectangle<float> ((shown.getX() - area.getX()) * sx, (shown.getY() - area.getY()) * sy,
                                shown.getWidth() * sx, shown.getHeight() * sy)
            .getSmallestIntegerContainer()
            .expanded (oneToOne ? 0 : 2)
            .getIntersection (image.getBounds());
    if (pixels.isEmpty())
        return;

    g.drawImage (image.getClippedImage (pixels),
                 { area.getX() + (float) pixels.getX() / sx, area.getY() + (float) pixels.getY() / sy,
                   (float) pixels.getWidth() / sx, (float) pixels.getHeight() / sy });
}
