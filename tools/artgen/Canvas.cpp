/*
 * Turns float canvases into 8-bit artwork and JUCE images, and images back into canvases. Pixels
 * are computed and layered as premultiplied RGBA, and toArtwork divides the alpha out again when
 * it rounds them to four-channel bytes. alphaArtwork skips the canvas and writes bytes directly.
 */
#include "Canvas.h"

namespace artgen
{

void Canvas::composite (const Canvas& top)
{
    jassert (top.w == w && top.h == h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = top.px[i].over (px[i]);
}

// With ss = 4 the shader runs 16 times per pixel, at offsets 0.125, 0.375, 0.625 and 0.875 on each
// axis. A plain mean is right at soft edges because the colours are premultiplied. ss must be at
// least 1.
void Canvas::shade (int ss, const std::function<RGBA (float, float)>& shader)
{
    const float step = 1.0f / (float) ss;
    const float norm = 1.0f / (float) (ss * ss);

    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            RGBA sum;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx)
                    sum = sum + shader ((float) x + ((float) sx + 0.5f) * step, (float) y + ((float) sy + 0.5f) * step);
            at (x, y) = sum * norm;
        }
}

static uint8_t toByte (float v)
{
    // Clamping comes first so that the result fits a byte. 0.5 gives 127.5, which rounds to 128.
    return (uint8_t) std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f);
}

Artwork toArtwork (const juce::String& name, const Canvas& canvas, int channels)
{
    Artwork art { name, canvas.w, canvas.h, channels, {} };
    art.bytes.resize ((size_t) (canvas.w * canvas.h * channels));

    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
        {
            const RGBA& p = canvas.at (x, y);
            uint8_t* d = art.pixel (x, y);

            if (channels == 3)
            {
                // opaque images: whatever coverage is missing is treated as black
                d[0] = toByte (p.r);
                d[1] = toByte (p.g);
                d[2] = toByte (p.b);
                continue;
            }

            const uint8_t a = toByte (p.a);
            d[3] = a;
            // An alpha below half of 1/255 has rounded to 0. Leaving here also keeps a zero p.a
            // out of the division below.
            if (a == 0)
            {
                d[0] = d[1] = d[2] = 0;
                continue;
            }
            const float inv = 1.0f / p.a;
            d[0] = toByte (p.r * inv);
            d[1] = toByte (p.g * inv);
            d[2] = toByte (p.b * inv);
        }

    return art;
}

// alpha returns values on the 0 to 255 scale, not 0 to 1; they are rounded and then clamped.
Artwork alphaArtwork (const juce::String& name, int w, int h, juce::Colour rgb, const std::function<float (int, int)>& alpha)
{
    Artwork art { name, w, h, 4, {} };
    art.bytes.resize ((size_t) (w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* d = art.pixel (x, y);
            d[0] = rgb.getRed();
            d[1] = rgb.getGreen();
            d[2] = rgb.getBlue();
            d[3] = (uint8_t) std::clamp ((int) std::lround (alpha (x, y)), 0, 255);
        }
    return art;
}

juce::Image toImage (const Artwork& art)
{
    juce::Image image (juce::Image::ARGB, art.width, art.height, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x)
        {
            const uint8_t* s = art.pixel (x, y);
            const uint8_t a = art.channels == 4 ? s[3] : 255;
            // An ARGB image stores premultiplied pixels, so a colour under zero alpha is lost
            // here.
            data.setPixelColour (x, y, juce::Colour (s[0], s[1], s[2], a));
        }
    return image;
}

Canvas fromImage (const juce::Image& image)
{
    Canvas canvas (image.getWidth(), image.getHeight());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x)
        {
            const juce::Colour c = data.getPixelColour (x, y);
            canvas.at (x, y) = RGBA::fromBytes (c.getRed(), c.getGreen(), c.getBlue(), c.getFloatAlpha());
        }
    return canvas;
}

} // namespace artgen
