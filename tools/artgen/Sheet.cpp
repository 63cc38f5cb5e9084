// Contact sheet: every image at 1x and 0.5x on mid grey, the plate tiled at the size the editor
// uses, and a small mock-up of the panel with the pieces used the way the editor uses them.

#include "Art.h"

namespace artgen
{

namespace
{
    // Returns a reference into `all`, which makeContactSheet relies on to work out an index. An
    // unknown name asserts in debug builds and otherwise yields the first artwork, so `all` must
    // not be empty.
    const Artwork& find (const std::vector<Artwork>& all, const juce::String& name)
    {
        for (const auto& a : all)
            if (a.name == name)
                return a;
        jassertfalse;
        return all.front();
    }

    // Draws `image` stretched over `dest`, keeping `border` source pixels at each edge undistorted
    // (scaled by `scale`).
    void drawNineSlice (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> dest, int border, float scale)
    {
        const int sw = image.getWidth(), sh = image.getHeight();
        const float db = (float) border * scale;
        // Four cut positions per axis bound three columns and three rows, in source pixels here
        // and in destination units below. With a border of 22 and a scale of 0.5 the corners come
        // out 11 wide; the edges stretch along one axis and the middle along both.
        const int sx[] { 0, border, sw - border, sw };
        const int sy[] { 0, border, sh - border, sh };
        const float dx[] { dest.getX(), dest.getX() + db, dest.getRight() - db, dest.getRight() };
        const float dy[] { dest.getY(), dest.getY() + db, dest.getBottom() - db, dest.getBottom() };

        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
            {
                const auto src = juce::Rectangle<int>::leftTopRightBottom (sx[i], sy[j], sx[i + 1], sy[j + 1]);
                const auto dst = juce::Rectangle<float>::leftTopRightBottom (dx[i], dy[j], dx[i + 1], dy[j + 1]);
                g.drawImage (image.getClippedImage (src), dst, juce::RectanglePlacement::stretchToFit);
            }
    }

    void tile (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float scale)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (area);
        // Rounding to whole pixels keeps the loop steps equal to the drawn size. A 512 x 256 plate
        // at 0.5 gives 256 x 128, three by two in a 768 x 256 area; the clip trims tiles that
        // overrun. The scaled size must round to at least 1, or the loops would not advance.
        const int tw = juce::roundToInt ((float) image.getWidth() * scale);
        const int th = juce::roundToInt ((float) image.getHeight() * scale);
        for (int y = area.getY(); y < area.getBottom(); y += th)
            for (int x = area.getX(); x < area.getRight(); x += tw)
                g.drawImage (image, juce::Rectangle<float> ((float) x, (float) y, (float) tw, (float) th));
    }

    // The pointer knob the way the editor draws it: rotated about its centre, scaled so its body
    // has the knob's radius.
    void drawChicken (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float knobRadius, float angle)
    {
        // 0.231 is the body's radius as a share of the image width: for a 512 pixel image that is
        // about 118, so a knob radius of 30 gives a scale near 0.25.
        const float scale = knobRadius / (0.231f * (float) image.getWidth());
        // The image centre has to reach the origin first, because rotation and scaling act about
        // the origin; moving to `centre` comes last so that it is not scaled itself. The angle is
        // in radians.
        g.drawImageTransformed (image, juce::AffineTransform::translation (-image.getWidth() * 0.5f, -image.getHeight() * 0.5f)
                                           .rotated (angle)
                                           .scaled (scale)
                                           .translated (centre));
    }

    void label (juce::Graphics& g, const juce::String& text, int x, int y)
    {
        // images are drawn with the context's opacity, so the label's colour must not leak out
        juce::Graphics::ScopedSaveState save (g);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.setFont (juce::FontOptions (13.0f));
        g.drawText (text, x, y, 400, 16, juce::Justification::centredLeft);
    }

    // Packs images left to right in shelves; returns the height used.
    int shelves (juce::Graphics& g, const std::vector<Artwork>& all, const std::vector<juce::Image>& images, int top, int width, float scale)
    {
        int x = 20, y = top, shelf = 0;
        for (size_t i = 0; i < all.size(); ++i)
        {
            const int w = juce::roundToInt ((float) all[i].width * scale);
            const int h = juce::roundToInt ((float) all[i].height * scale);
            // The second test keeps an image that is wider than the sheet on the shelf it starts,
            // instead of leaving an empty one above it.
            if (x + w > width - 20 && x > 20)
            {
                x = 20;
                y += shelf + 40;
                shelf = 0;
            }
            g.drawImage (images[i], juce::Rectangle<float> ((float) x, (float) y, (float) w, (float) h));
            label (g, all[i].name, x, y + h + 4);
            x += std::max (w, 120) + 24;
            shelf = std::max (shelf, h);
        }
        // The 40 covers the last row of labels and a gap. One shelf 100 high returns 140 whatever
        // `top` is, so the caller can add the result to its own y.
        return y + shelf + 40 - top;
    }
} // namespace

juce::Image makeContactSheet (const std::vector<Artwork>& all)
{
    std::vector<juce::Image> images;
    for (const auto& a : all)
        images.push_back (toImage (a));
    // The address difference is the artwork's index, and it fits `images` because that was filled
    // in the same order. Copying a juce::Image shares its pixels, so returning by value is cheap.
    auto img = [&] (const juce::String& name) { return images[(size_t) (&find (all, name) - all.data())]; };

    constexpr int width = 2300;
    // The final height depends on how the shelves pack, so everything is drawn on a tall scratch
    // image and cropped to `used` at the end.
    juce::Image scratch (juce::Image::RGB, width, 8000, true, juce::SoftwareImageType());
    int used = 0;
    {
        juce::Graphics g (scratch);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.fillAll (juce::Colour (128, 128, 128));

        int y = 20;
        label (g, "1x", 20, y);
        y += 24;
        y += shelves (g, all, images, y, width, 1.0f);
        label (g, "0.5x", 20, y);
        y += 24;
        y += shelves (g, all, images, y, width, 0.5f);

        label (g, "rack_plate tiled 3 x 2 at half size", 20, y);
        y += 24;
        tile (g, img ("rack_plate.png"), { 20, y, 768, 256 }, 0.5f);
        label (g, "powder tiled 2 x 1 at half size", 820, y - 24);
        tile (g, img ("powder.png"), { 820, y, 1024, 512 }, 0.5f);
        y += 512 + 30;

        // mock-up at screen size (everything at half its pixel size)
        label (g, "mock-up at screen size", 20, y);
        y += 24;
        const juce::Rectangle<int> panel (20, y, 1000, 420);
        tile (g, img ("rack_plate.png"), panel, 0.5f);
        {
            juce::Graphics::ScopedSaveState save (g);
            // At half size the 96 x 1600 wood strip is 48 x 800, which would run past the 420 high
            // panel without this clip.
            g.reduceClipRegion (panel);
            const auto wood = img ("wood2.png");
            g.drawImage (wood, juce::Rectangle<float> ((float) panel.getX(), (float) panel.getY(), 48.0f, 800.0f));
            g.drawImage (wood, juce::Rectangle<float> ((float) panel.getRight() - 48.0f, (float) panel.getY(), 48.0f, 800.0f));
        }
        const auto screw = img ("screw.png");
        for (auto p : { juce::Point<float> (85, 20), juce::Point<float> (935, 20), juce::Point<float> (85, 400), juce::Point<float> (935, 400) })
            g.drawImage (screw, juce::Rectangle<float> (28, 28).withCentre (p + panel.getPosition().toFloat()));

        // display: powder floor, amber glow, glass sheen, bezel round it
        const juce::Rectangle<float> display (110.0f + (float) panel.getX(), 50.0f + (float) panel.getY(), 300.0f, 140.0f);
        tile (g, img ("powder.png"), display.toNearestInt(), 0.5f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (display);
        // Images take on the opacity of the current colour, so without this reset the glow and the
        // glass would be drawn at 0.55.
        g.setOpacity (1.0f);
        g.drawImage (img ("meterglow.png"), display);
        g.drawImage (img ("glass.png"), display);
        // Growing the display by 8 makes the bezel 316 x 156; its corners are 11 wide and so
        // overlap the display edge by 3.
        drawNineSlice (g, img ("bezel.png"), display.expanded (8.0f), 22, 0.5f);

        // recessed frame round a powder-coated well
        const juce::Rectangle<float> well (450.0f + (float) panel.getX(), 50.0f + (float) panel.getY(), 220.0f, 140.0f);
        tile (g, img ("powder.png"), well.toNearestInt(), 0.5f);
        drawNineSlice (g, img ("recess2.png"), well, 28, 0.5f);
        drawChicken (g, img ("phaser_chicken.png"), well.getCentre() + juce::Point<float> (-50, 0), 26.0f, -2.2f);
        drawChicken (g, img ("phaser_chicken.png"), well.getCentre() + juce::Point<float> (50, 0), 26.0f, 0.6f);

        // knobs on the plate
        const float kx = (float) panel.getX(), ky = (float) panel.getY();
        for (int i = 0; i < 4; ++i)
            drawChicken (g, img ("phaser_chicken.png"), { kx + 140.0f + 90.0f * (float) i, ky + 270.0f }, 30.0f, -2.36f + 1.57f * (float) i);
        g.drawImage (img ("rack_knob.png"), juce::Rectangle<float> (110, 110).withCentre ({ kx + 540.0f, ky + 290.0f }));
        g.drawImage (img ("knob3d.png"), juce::Rectangle<float> (160, 160).withCentre ({ kx + 680.0f, ky + 290.0f }));

        // keys: raised and pressed, with an unlit and a lit lamp
        for (int i = 0; i < 3; ++i)
        {
            const bool down = i == 1;
            const juce::Rectangle<float> key (740.0f + kx, 50.0f + ky + 48.0f * (float) i, 110.0f, 32.0f);
            drawNineSlice (g, img (down ? "button_down.png" : "button_up.png"), key, 22, 0.5f);
            const juce::Point<float> lamp (key.getRight() + 24.0f, key.getCentreY());
            g.drawImage (img ("lamp_off.png"), juce::Rectangle<float> (24, 24).withCentre (lamp));
            // The raised first key and the pressed second one are lit; the third shows the bare
            // lamp.
            if (i != 2)
            {
                // lit: the glow mask tinted and added
                juce::Image tinted (juce::Image::ARGB, 48, 48, true, juce::SoftwareImageType());
                {
                    juce::Graphics tg (tinted);
                    tg.setColour (juce::Colour (255, 120, 40));
                    // The last argument uses the image's alpha as a stencil for the current
                    // colour, so the mask's own colour plays no part.
                    tg.drawImageAt (img ("lamp_glow.png"), 0, 0, true);
                }
                g.drawImage (tinted, juce::Rectangle<float> (36, 36).withCentre (lamp));
            }
        }
        used = panel.getBottom() + 30;

        // small parts enlarged
        label (g, "4x", 1060, panel.getY() - 24);
        int zx = 1060;
        for (auto name : { "lamp_off.png", "screw.png", "lamp_glow.png" })
        {
            const auto i = img (name);
            g.drawImage (i, juce::Rectangle<float> ((float) zx, (float) panel.getY(), (float) i.getWidth() * 4.0f, (float) i.getHeight() * 4.0f));
            zx += i.getWidth() * 4 + 20;
        }
        g.drawImage (img ("phaser_chicken.png"), juce::Rectangle<float> (1060.0f, (float) panel.getY() + 240.0f, 512.0f, 512.0f));
        // Measured from the panel's top the mock-up needs 450 and the enlarged knob 782, so the
        // larger one decides the crop.
        used = std::max (used, panel.getY() + 240 + 512 + 30);
    }
    // A clipped image still refers to the scratch pixels; the copy gives the caller an image of
    // its own and lets the 8000 row buffer go.
    return scratch.getClippedImage ({ 0, 0, width, used }).createCopy();
}

} // namespace artgen
