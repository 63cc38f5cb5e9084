/*
 * Checks the images compiled into TavroArt against one table of what each should be. The first
 * tests walk that table to compare the resource list, the two lookup functions and then the PNG
 * bytes themselves, read first by hand and then through JUCE's decoder. The last test looks at
 * single pixels of three round images, because code that draws them relies on where the solid part
 * lies. Nothing is shared between tests but the constant table.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "TavroArt.h"

namespace
{
struct Art
{
    const char* identifier;
    const char* file;
    const char* data;
    int size;
    int width, height;
    // True expects PNG colour type 6 (RGB with alpha), false expects type 2 (RGB).
    bool alpha;
};

// The order counts: entry i is compared with entry i of the generated list, so a new image needs
// its row at the matching position.
const Art kArt[] = {
    { "bezel_png", "bezel.png", TavroArt::bezel_png, TavroArt::bezel_pngSize, 240, 180, true },
    { "button_down_png", "button_down.png", TavroArt::button_down_png, TavroArt::button_down_pngSize, 200, 64, true },
    { "button_up_png", "button_up.png", TavroArt::button_up_png, TavroArt::button_up_pngSize, 200, 64, true },
    { "glass_png", "glass.png", TavroArt::glass_png, TavroArt::glass_pngSize, 512, 320, true },
    { "knob3d_png", "knob3d.png", TavroArt::knob3d_png, TavroArt::knob3d_pngSize, 400, 400, true },
    { "lamp_glow_png", "lamp_glow.png", TavroArt::lamp_glow_png, TavroArt::lamp_glow_pngSize, 48, 48, true },
    { "lamp_off_png", "lamp_off.png", TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize, 48, 48, true },
    { "meterglow_png", "meterglow.png", TavroArt::meterglow_png, TavroArt::meterglow_pngSize, 512, 320, true },
    { "phaser_chicken_png", "phaser_chicken.png", TavroArt::phaser_chicken_png, TavroArt::phaser_chicken_pngSize, 256, 256, true },
    { "powder_png", "powder.png", TavroArt::powder_png, TavroArt::powder_pngSize, 1024, 1024, false },
    { "rack_knob_png", "rack_knob.png", TavroArt::rack_knob_png, TavroArt::rack_knob_pngSize, 320, 320, true },
    { "rack_plate_png", "rack_plate.png", TavroArt::rack_plate_png, TavroArt::rack_plate_pngSize, 512, 256, false },
    { "recess2_png", "recess2.png", TavroArt::recess2_png, TavroArt::recess2_pngSize, 320, 320, true },
    { "screw_png", "screw.png", TavroArt::screw_png, TavroArt::screw_pngSize, 56, 56, true },
    { "wood2_png", "wood2.png", TavroArt::wood2_png, TavroArt::wood2_pngSize, 96, 1600, false },
};

// PNG stores integers with the highest byte first: 00 00 01 40 reads as 1 * 256 + 64 = 320. The
// casts keep a first byte of 0x80 or more from being shifted into the sign bit of an int.
juce::uint32 bigEndian (const unsigned char* p) { return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3]; }
} // namespace

TEST (TavroArt, ListsFifteenResourcesInFileNameOrder)
{
    // Ends the test on a mismatch, so the loop cannot index past the end of a shorter list.
    ASSERT_EQ ((size_t) TavroArt::namedResourceListSize, std::size (kArt));
    for (size_t i = 0; i < std::size (kArt); ++i)
    {
        EXPECT_STREQ (TavroArt::namedResourceList[i], kArt[i].identifier);
        EXPECT_STREQ (TavroArt::originalFilenames[i], kArt[i].file);
    }
}

TEST (TavroArt, EveryIdentifierIsFoundByBothLookups)
{
    for (const auto& art : kArt)
    {
        // Starts at a value no resource can have, which proves that the lookup wrote the size.
        int size = -1;
        // Compares the pointers, not the characters: the lookup has to return the very array in
        // the table.
        EXPECT_EQ (TavroArt::getNamedResource (art.identifier, size), art.data) << art.identifier;
        EXPECT_EQ (size, art.size);
        EXPECT_STREQ (TavroArt::getNamedResourceOriginalFilename (art.identifier), art.file);
    }
}

TEST (TavroArt, NamesThatAreNotIdentifiersAreNotFound)
{
    // Near misses: a file name, the empty name, other case, a prefix and a trailing space. The
    // match must be exact.
    for (const char* name : { "wood2.png", "", "WOOD2_PNG", "screw", "screw_png " })
    {
        int size = -1;
        EXPECT_EQ (TavroArt::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    int size = -1;
    // A null name has to count as not found, with the size set to 0 as for an unknown name.
    EXPECT_EQ (TavroArt::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    EXPECT_EQ (TavroArt::getNamedResourceOriginalFilename ("PHASER_CHICKEN_PNG"), nullptr);
    EXPECT_EQ (TavroArt::getNamedResourceOriginalFilename ("phaser_chicken.png"), nullptr);
}

TEST (TavroArt, EachImageIsAPlainEightBitPngOfItsSize)
{
    for (const auto& art : kArt)
    {
        SCOPED_TRACE (art.file);
        const auto* bytes = reinterpret_cast<const unsigned char*> (art.data);
        // 45 bytes are the signature (8), the whole IHDR chunk (4 length, 4 type, 13 data, 4 CRC)
        // and an empty IEND. Passing this makes the fixed offsets read below, up to 28, lie inside
        // the data.
        ASSERT_GT (art.size, 8 + 25 + 12);
        ASSERT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);

        // Only IHDR, IDAT and IEND: no text, gamma or colour-profile chunks.
        juce::StringArray chunks;
        // Starts behind the signature and goes on while a chunk's length and type, eight bytes,
        // still fit.
        for (int offset = 8; offset + 8 <= art.size;)
        {
            const auto length = (int) bigEndian (bytes + offset);
            // Image data may be split over several IDAT chunks. Repeats are dropped, so the list
            // holds each type once, in order of first appearance.
            chunks.addIfNotAlreadyThere (juce::String ((const char*) bytes + offset + 4, 4));
            // Length, type and CRC add 12 bytes to the data: IHDR with 13 leads from offset 8 to
            // 33.
            offset += 12 + length;
        }
        EXPECT_EQ (chunks, juce::StringArray ({ "IHDR", "IDAT", "IEND" }));

        // The IHDR data begins at 16, after the signature, length and type: width at 16, height at
        // 20, then depth, colour type and, at 28, interlacing.
        EXPECT_EQ ((int) bigEndian (bytes + 16), art.width);
        EXPECT_EQ ((int) bigEndian (bytes + 20), art.height);
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], art.alpha ? 6 : 2) << "colour type";
        EXPECT_EQ (bytes[28], 0) << "not interlaced";

        // A correct header does not prove that the pixel data decodes, so the image is loaded as
        // well.
        const auto image = juce::ImageCache::getFromMemory (art.data, art.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), art.width);
        EXPECT_EQ (image.getHeight(), art.height);
        EXPECT_EQ (image.hasAlphaChannel(), art.alpha);
    }
}

TEST (TavroArt, CircularObjectsAreCentredOnTransparentGround)
{
    struct Landmark
    {
        const char* data;
        int size;
        float radius;  // of the solid object, as a fraction of the width
    };

    const Landmark landmarks[] = {
        { TavroArt::phaser_chicken_png, TavroArt::phaser_chicken_pngSize, 0.231f },
        { TavroArt::lamp_off_png, TavroArt::lamp_off_pngSize, 0.234f },
        { TavroArt::screw_png, TavroArt::screw_pngSize, 0.33f },
    };

    for (const auto& l : landmarks)
    {
        const auto image = juce::ImageCache::getFromMemory (l.data, l.size);
        const int w = image.getWidth();
        const float c = (float) w / 2.0f;
        // Samples at 80 % of the radius stay clear of the soft edge: for a lamp 48 pixels wide,
        // 0.8 * 0.234 * 48 is about 9 pixels from the centre.
        const float inside = 0.8f * l.radius * (float) w;

        // Steps of half a radian from 0 to 6 give 13 points round the circle.
        for (float angle = 0.0f; angle < 6.28f; angle += 0.5f)
            EXPECT_GT (image.getPixelAt ((int) (c + inside * std::cos (angle)), (int) (c + inside * std::sin (angle))).getAlpha(), 200)
                << "solid inside the object at " << angle;
        // The width serves as the height too, which holds because these three images are square.
        EXPECT_EQ (image.getPixelAt (1, w - 2).getAlpha(), 0) << "transparent in the lower corner";
        EXPECT_EQ (image.getPixelAt (w - 2, w - 2).getAlpha(), 0);
    }

    // The pointer rises to about 20 pixels from the top of the knob artwork.
    const auto knob = juce::ImageCache::getFromMemory (TavroArt::phaser_chicken_png, TavroArt::phaser_chicken_pngSize);
    // Stays -1 if the middle column has no pixel more than half opaque in the upper half, and then
    // fails the check below.
    int tip = -1;
    for (int y = 0; y < 128 && tip < 0; ++y)
        if (knob.getPixelAt (128, y).getAlpha() > 128)
            tip = y;
    // Accepts rows 14 to 26.
    EXPECT_NEAR (tip, 20, 6);
}
