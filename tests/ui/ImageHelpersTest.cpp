/*
 * Draws with art::nine and art::tile into in-memory images and compares the resulting pixels with
 * known colours. Several nine-slice cases share a source whose nine regions differ in colour, so a
 * sampled pixel tells which region it came from. The seam cases use translucent artwork instead,
 * where a pixel painted twice comes out darker. Drawing happens in an inner block, so the Graphics
 * is normally gone before pixels are read. One test checks the defaults of ui::RackSkin and draws
 * nothing.
 */
#include <gtest/gtest.h>

#include "TavroArt.h"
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

// With the defaults the columns split at x = 22 and 178 and the rows at y = 22 and 42: pixel (177,
// 41) is still the white centre, (178, 42) is already purple.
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
        // The 22-pixel border is drawn 11 units wide, so the destination splits at x = 21 and 99
        // and at y = 21 and 31.
        art::nine (g, regions(), { 10.0f, 10.0f, 100.0f, 32.0f }, 22);
    }

    // Corners 11 x 11 units at the corners of the destination, edges between, the centre inside.
    const std::tuple<int, int, int, int> probes[] = {
        { 15, 15, 0, 0 }, { 60, 15, 0, 1 }, { 105, 15, 0, 2 },  { 15, 26, 1, 0 },  { 60, 26, 1, 1 },
        { 105, 26, 1, 2 }, { 15, 38, 2, 0 }, { 60, 38, 2, 1 }, { 105, 38, 2, 2 }, { 20, 20, 0, 0 },
    };
    // The last probe, (20, 20), is the innermost pixel of the top left corner, which ends at 21.
    for (const auto& [x, y, row, column] : probes)
        EXPECT_LT (pixels::distance (image.getPixelAt (x, y), kRegion[row][column]), 4) << x << "," << y;

    EXPECT_LT (pixels::distance (image.getPixelAt (22, 15), kRegion[0][1]), 4) << "the corner ends 11 units in";
    EXPECT_LT (pixels::distance (image.getPixelAt (5, 5), juce::Colours::black), 4) << "nothing outside dest";
    // The destination ends at (110, 42), so this pixel lies just beyond its bottom right corner.
    EXPECT_LT (pixels::distance (image.getPixelAt (112, 44), juce::Colours::black), 4);
}

TEST (NineSlice, BorderZeroStretchesTheWholeImageAsTheCentre)
{
    auto image = canvas (100, 40);
    {
        juce::Graphics g (image);
        // The 200 x 64 source lands on 100 x 40, so x doubles and y grows by 1.6 on the way back:
        // pixel (97, 37) comes from about (195, 60), inside the purple region.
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
        // Two corners need 22 units and only 20 are there, so the right corner starts at 20 - 11 =
        // 9 and covers the left one up to 11.
        art::nine (g, regions(), { 0.0f, 0.0f, 20.0f, 32.0f }, 22);  // narrower than its two corners
    }
    EXPECT_LT (pixels::distance (image.getPixelAt (4, 4), kRegion[0][0]), 4);
    EXPECT_LT (pixels::distance (image.getPixelAt (15, 4), kRegion[0][2]), 4) << "the right corner starts at 9";
    // Green occurs only in the top edge region, so any pixel close to it would mean that the
    // middle column was still drawn.
    for (int x = 0; x < 20; ++x)
        EXPECT_GT (pixels::distance (image.getPixelAt (x, 4), kRegion[0][1]), 40) << "no top edge piece at " << x;
}

TEST (NineSlice, InvalidImageDrawsNothingButResetsTheOpacity)
{
    auto image = canvas (20, 20);
    {
        juce::Graphics g (image);
        // If this 20 % alpha were still in force at the fillRect below, the result would be a dark
        // red over the black canvas.
        g.setColour (juce::Colours::red.withAlpha (0.2f));
        // The empty braces make a null juce::Image, which is not valid.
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
        // Low quality asks for the nearest texture pixel. Blending neighbours at the wrap would
        // mix 255 with 0 and spoil the encoded coordinates.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        // The origin is (-50, -20), off the canvas. At half size the 256-pixel texture repeats
        // every 128 units.
        art::tile (g, texture, { 50.0f, 40.0f, 200.0f, 200.0f }, { 50.0f - 100.0f, 40.0f - 60.0f });
    }

    // 100 and 60 units before the area: 200 and 120 pixels into the texture.
    const auto first = image.getPixelAt (50, 40);
    EXPECT_NEAR (first.getRed(), 200, 2);
    EXPECT_NEAR (first.getGreen(), 120, 2);
    // Red is 200 + 80 = 280, which wraps to 24; green is 120 + 20 = 140 and does not wrap.
    const auto later = image.getPixelAt (50 + 40, 40 + 10);  // 80 and 20 pixels further, wrapping at 256
    EXPECT_NEAR (later.getRed(), 24, 2);
    EXPECT_NEAR (later.getGreen(), 140, 2);
    EXPECT_LT (pixels::distance (image.getPixelAt (20, 20), juce::Colours::black), 1) << "only inside the area";
}

TEST (RackSkin, ARecordStartsWithTheDarkDefaults)
{
    // A fresh record rather than the shared store, whose values other tests may have changed.
    const ui::RackSkin skin;
    EXPECT_FALSE (skin.plate);
    EXPECT_FALSE (skin.lightPlate);
    EXPECT_EQ (skin.ink, juce::Colour (0xFFEEE2C9u));
    EXPECT_EQ (skin.inkDim, juce::Colour (0xFFA69A87u));
    EXPECT_EQ (skin.accent, juce::Colour (0xFF6EC8FFu));
    EXPECT_EQ (skin.lamp, juce::Colour (0xFFFF4A2Au));
    EXPECT_EQ (skin.pointer, juce::Colour (0xFFF2EBDCu));
    EXPECT_FALSE (skin.plateImage.isValid());
    // Comparing addresses shows that both names reach the same object, not two equal ones.
    EXPECT_EQ (&skinStore(), &ui::skinStore()) << "one skin for the process";
}

TEST (NineSlice, TranslucentPiecesMeetWithoutDoublePaintingAt1xAnd2x)
{
    // An evenly translucent image: wherever two pieces overlapped, the white below would darken.
    juce::Image veil (juce::Image::ARGB, 64, 64, true);
    // 0x60 is an alpha of about 0.38, so one layer over white leaves a brightness near 0.62 and
    // two layers near 0.39.
    veil.clear (veil.getBounds(), juce::Colours::black.withAlpha ((juce::uint8) 0x60));
    const auto once = pixels::over (juce::Colours::black.withAlpha ((juce::uint8) 0x60), juce::Colours::white);

    // The second rectangle has its edges on half units: between pixels at 1x, on whole pixels at
    // 2x.
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& dest : { juce::Rectangle<float> (4.0f, 4.0f, 100.0f, 40.0f), juce::Rectangle<float> (3.5f, 3.5f, 101.0f, 41.0f) })
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (120 * scale), juce::roundToInt (60 * scale), true);
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colours::white);
                g.addTransform (juce::AffineTransform::scale (scale));
                art::nine (g, veil, dest, 22);
            }
            // Every pixel well inside, across both seams of every row: one layer of veil.
            const auto inside = (dest * scale).reduced (2.0f).getSmallestIntegerContainer().reduced (1);
            // The area leaves out the soft outer edge. For the first rectangle at 1x, x runs from
            // 7 up to 101 instead of 4 to 104.
            int doubled = 0, gaps = 0;
            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                for (int x = inside.getX(); x < inside.getRight(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    // Each comparison adds 0 or 1. The 0.02 absorbs rounding and is far smaller
                    // than the change a second layer makes.
                    doubled += c.getBrightness() < once.getBrightness() - 0.02f;
                    gaps += c.getBrightness() > once.getBrightness() + 0.02f;
                }
            EXPECT_EQ (doubled, 0) << scale << "x " << dest.toString();
            EXPECT_EQ (gaps, 0) << scale << "x " << dest.toString();
        }
}

TEST (NineSlice, AKeyShadowShowsNoTickWhereItsPiecesMeet)
{
    // The key as the look draws it, over a light ground: along the row through the bottom shadow,
    // the seams (11 units in from each end) are no darker than the shadow beside them.
    const auto key = juce::ImageCache::getFromMemory (TavroArt::button_up_png, TavroArt::button_up_pngSize);
    // This has to stop the test: with no image nothing is drawn, and the comparisons below would
    // all pass on the plain ground.
    ASSERT_TRUE (key.isValid());
    for (const float scale : { 1.0f, 2.0f })
    {
        const juce::Rectangle<float> dest (9.5f, 9.5f, 161.0f, 31.0f);
        juce::Image image (juce::Image::ARGB, juce::roundToInt (180 * scale), juce::roundToInt (50 * scale), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xFFD8D0C0u));
            g.addTransform (juce::AffineTransform::scale (scale));
            art::nine (g, key, dest, 22);
        }
        for (const float seam : { dest.getX() + 11.0f, dest.getRight() - 11.0f })
            for (int y = juce::roundToInt ((dest.getBottom() - 4.0f) * scale); y < juce::roundToInt (dest.getBottom() * scale); ++y)
            {
                const int x = juce::roundToInt (seam * scale);
                const auto at = [&] (int dx) { return pixels::brightness (image.getPixelAt (x + dx, y)); };
                // Taking the darkest of the four neighbours allows for the shadow's own gradient;
                // a seam pixel fails only when it is at least 0.03 darker than all of them.
                const float neighbours = std::min ({ at (-3), at (-2), at (2), at (3) });
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_GT (at (dx), neighbours - 0.03f) << scale << "x, seam " << seam << ", row " << y << ", dx " << dx;
            }
    }
}
