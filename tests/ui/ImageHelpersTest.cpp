#include <gtest/gtest.h>

#include "support/Pixels.h"
#include "ui/ImageHelpers.h"
#include "ui/RackSkin.h"

namespace
{
// A 200 x 64 test key whose nine regions (22-pixel border) each have their own colour.
const juce::Colour kRegion[3][3] = {
    { juce::Colours::red, juce::Colours::green, juce::Colours::blue },
    { juce::Colours::yellow, juce::Colours::white, juce::Colours::cyan },
    { juce::Colours::magenta, juce::Colours::orange, juce::Colours::purple },
};

juce::Image regions (int w = 200, int h = 64, int border = 22)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int row = y < border ? 0 : (y < h - border ? 1 : 2);
            const int column = x < border ? 0 : (x < w - border ? 1 : 2);
            image.setPixelAt (x, y, kRegion[row][column]);
        }
    return image;
}

juce::Image canvas (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics (image).fillAll (juce::Colours::black);
    return image;
}
} // namespace

TEST (NineSlice, CornersStayAtHalfSizeAndTheMiddleStretches)
{
    auto image = canvas (120, 50);
    {
        juce::Graphics g (image);
        art::nine (g, regions(), { 10.0f, 10.0f, 100.0f, 32.0f }, 22);
    }

    // Corners 11 x 11 units at the corners of the destination, edges between, the centre inside.
    const std::tuple<int, int, int, int> probes[] = {
        { 15, 15, 0, 0 }, { 60, 15, 0, 1 }, { 105, 15, 0, 2 },  { 15, 26, 1, 0 },  { 60, 26, 1, 1 },
        { 105, 26, 1, 2 }, { 15, 38, 2, 0 }, { 60, 38, 2, 1 }, { 105, 38, 2, 2 }, { 20, 20, 0, 0 },
    };
    for (const auto& [x, y, row, column] : probes)
        EXPECT_LT (pixels::distance (image.getPixelAt (x, y), kRegion[row][column]), 4) << x << "," << y;

    EXPECT_LT (pixels::distance (image.getPixelAt (22, 15), kRegion[0][1]), 4) << "the corner ends 11 units in";
    EXPECT_LT (pixels::distance (image.getPixelAt (5, 5), juce::Colours::black), 4) << "nothing outside dest";
    EXPECT_LT (pixels::distance (image.getPixelAt (112, 44), juce::Colours::black), 4);
}

TEST (NineSlice, BorderZeroStretchesTheWholeImageAsTheCentre)
{
    auto image = canvas (100, 40);
    {
        juce::Graphics g (image);
        art::nine (g, regions(), { 0.0f, 0.0f, 100.0f, 40.0f }, 0);
    }
    // The whole image, squeezed: its red corner shows at the top left, purple at the bottom right.
    EXPECT_LT (pixels::distance (image.getPixelAt (2, 2), kRegion[0][0]), 4);
    EXPECT_LT (pixels::distance (image.getPixelAt (97, 37), kRegion[2][2]), 4);
    EXPECT_LT (pixels::distance (image.getPixelAt (50, 20), kRegion[1][1]), 4);
}

TEST (NineSlice, ANarrowDestinationDropsTheMiddleColumnAndOverlapsTheCorners)
{
    auto image = canvas (40, 40);
    {
        juce::Graphics g (image);
        art::nine (g, regions(), { 0.0f, 0.0f, 20.0f, 32.0f }, 22);  // narrower than its two corners
    }
    EXPECT_LT (pixels::distance (image.getPixelAt (4, 4), kRegion[0][0]), 4);
    EXPECT_LT (pixels::distance (image.getPixelAt (15, 4), kRegion[0][2]), 4) << "the right corner starts at 9";
    for (int x = 0; x < 20; ++x)
        EXPECT_GT (pixels::distance (image.getPixelAt (x, 4), kRegion[0][1]), 40) << "no top edge piece at " << x;
}

TEST (NineSlice, InvalidImageDrawsNothingButResetsTheOpacity)
{
    auto image = canvas (20, 20);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::red.withAlpha (0.2f));
        art::nine (g, {}, { 0.0f, 0.0f, 20.0f, 20.0f }, 22);
        EXPECT_LT (pixels::distance (image.getPixelAt (10, 10), juce::Colours::black), 1);
        g.fillRect (0, 0, 20, 20);
    }
    EXPECT_LT (pixels::distance (image.getPixelAt (10, 10), juce::Colours::red), 2) << "drawn at full opacity after it";
}

TEST (Tile, RepeatsAtHalfSizeFromItsOrigin)
{
    // Red and green encode the image coordinates, so each screen pixel tells where it came from.
    juce::Image texture (juce::Image::RGB, 256, 256, false);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            texture.setPixelAt (x, y, juce::Colour ((juce::uint8) x, (juce::uint8) y, (juce::uint8) 0));

    auto image = canvas (300, 300);
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        art::tile (g, texture, { 50.0f, 40.0f, 200.0f, 200.0f }, { 50.0f - 100.0f, 40.0f - 60.0f });
    }

    // 100 and 60 units before the area: 200 and 120 pixels into the texture.
    const auto first = image.getPixelAt (50, 40);
    EXPECT_NEAR (first.getRed(), 200, 2);
    EXPECT_NEAR (first.getGreen(), 120, 2);
    const auto later = image.getPixelAt (50 + 40, 40 + 10);  // 80 and 20 pixels further, wrapping at 256
    EXPECT_NEAR (later.getRed(), 24, 2);
    EXPECT_NEAR (later.getGreen(), 140, 2);
    EXPECT_LT (pixels::distance (image.getPixelAt (20, 20), juce::Colours::black), 1) << "only inside the area";
}

TEST (RackSkin, ARecordStartsWithTheDarkDefaults)
{
    const ui::RackSkin skin;
    EXPECT_FALSE (skin.plate);
    EXPECT_FALSE (skin.lightPlate);
    EXPECT_EQ (skin.ink, juce::Colour (0xFFEEE2C9u));
    EXPECT_EQ (skin.inkDim, juce::Colour (0xFFA69A87u));
    EXPECT_EQ (skin.accent, juce::Colour (0xFF6EC8FFu));
    EXPECT_EQ (skin.lamp, juce::Colour (0xFFFF4A2Au));
    EXPECT_EQ (skin.pointer, juce::Colour (0xFFF2EBDCu));
    EXPECT_FALSE (skin.plateImage.isValid());
    EXPECT_EQ (&skinStore(), &ui::skinStore()) << "one skin for the process";
}
