#include "ui/ImageHelpers.h"

#include <array>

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
// band, so no seam shows between them when the pieces are antialiased.
std::array<Band, 3> bands (float from, float to, int imageSize, int border)
{
    const float d = (float) border / 2.0f;
    const int middleSource = imageSize - 2 * border;
    const float middle = (to - d) - (from + d);

    return { {
        { from, d, 0, border, border > 0 ? (d + 0.75f) / (float) border : 0.0f, d > 0.0f },
        { from + d, middle, border, middleSource,
          middleSource > 0 ? (middle + 0.75f) / (float) middleSource : 0.0f, middle > 0.0f && middleSource > 0 },
        { to - d, d, imageSize - border, border, border > 0 ? d / (float) border : 0.0f, d > 0.0f },
    } };
}
} // namespace

void art::nine (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> dest, int border)
{
    g.setOpacity (1.0f);

    const int width = image.isValid() ? image.getWidth() : 0;
    const int height = image.isValid() ? image.getHeight() : 0;
    const auto columns = bands (dest.getX(), dest.getRight(), width, border);
    const auto rows = bands (dest.getY(), dest.getBottom(), height, border);

    for (const auto& row : rows)
    {
        for (const auto& column : columns)
        {
            if (! row.drawn || ! column.drawn)
                continue;

            const auto piece = image.getClippedImage ({ column.source, row.source, column.sourceSize, row.sourceSize });
            if (! piece.isValid())
                continue;

            g.drawImageTransformed (piece, juce::AffineTransform::scale (column.scale, row.scale)
                                               .translated (column.start, row.start));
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
