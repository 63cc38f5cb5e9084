// The opaque textures: dark powder coat, the violet rack plate, and the wooden side cheek.

#include "Art.h"
#include "Noise.h"

namespace artgen
{

namespace
{
    struct Texture
    {
        int w, h;
        std::vector<float> r, g, b; // 0..255

        Texture (int width, int height)
            : w (width), h (height), r ((size_t) (w * h)), g ((size_t) (w * h)), b ((size_t) (w * h)) {}

        size_t index (int x, int y) const { return (size_t) (y * w + x); }

        // Shifts each channel so the image averages to `target`; the texture is built around a
        // neutral level and this lands it on the colour the editor is matched to.
        void offsetMeanTo (Col target)
        {
            shift (r, target.r * 255.0f);
            shift (g, target.g * 255.0f);
            shift (b, target.b * 255.0f);
        }

        // Same, but by scaling, which keeps the shadows of a texture with dark edges dark.
        void scaleMeanTo (Col target)
        {
            scale (r, target.r * 255.0f);
            scale (g, target.g * 255.0f);
            scale (b, target.b * 255.0f);
        }

        Artwork toArtwork (const juce::String& name, float lo = 0.0f, float hi = 255.0f) const
        {
            Artwork art { name, w, h, 3, {} };
            art.bytes.resize ((size_t) (w * h * 3));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const size_t i = index (x, y);
                    uint8_t* d = art.pixel (x, y);
                    d[0] = (uint8_t) std::lround (std::clamp (r[i], lo, hi));
                    d[1] = (uint8_t) std::lround (std::clamp (g[i], lo, hi));
                    d[2] = (uint8_t) std::lround (std::clamp (b[i], lo, hi));
                }
            return art;
        }

    private:
        static float meanOf (const std::vector<float>& c)
        {
            double s = 0;
            for (float v : c)
                s += v;
            return (float) (s / (double) c.size());
        }

        static void shift (std::vector<float>& c, float target)
        {
            const float d = target - meanOf (c);
            for (auto& v : c)
                v += d;
        }

        static void scale (std::vector<float>& c, float target)
        {
            const float k = target / meanOf (c);
            for (auto& v : c)
                v *= k;
        }
    };

    // Light specks of pigment: round dots, wrapped round the edges so tiles stay seamless.
    void sprinkle (Texture& t, int count, uint32_t seed, float minRadius, float maxRadius, Col colour, float minAlpha, float maxAlpha)
    {
        for (int i = 0; i < count; ++i)
        {
            const float cx = hashUnit (i, 0, seed) * (float) t.w;
            const float cy = hashUnit (i, 1, seed) * (float) t.h;
            const float radius = mix (minRadius, maxRadius, std::pow (hashUnit (i, 2, seed), 2.0f));
            const float alpha = mix (minAlpha, maxAlpha, hashUnit (i, 3, seed));
            const int reach = (int) std::ceil (radius + 1.0f);

            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx)
                {
                    const int px = (int) std::floor (cx) + dx, py = (int) std::floor (cy) + dy;
                    // coverage of the pixel by the dot, 4x4 sub-samples
                    float cover = 0;
                    for (int s = 0; s < 16; ++s)
                    {
                        const float sx = (float) px + ((float) (s % 4) + 0.5f) / 4.0f - cx;
                        const float sy = (float) py + ((float) (s / 4) + 0.5f) / 4.0f - cy;
                        cover += (sx * sx + sy * sy <= radius * radius) ? 1.0f / 16.0f : 0.0f;
                    }
                    if (cover <= 0)
                        continue;
                    const size_t k = t.index (((px % t.w) + t.w) % t.w, ((py % t.h) + t.h) % t.h);
                    const float a = alpha * cover;
                    t.r[k] = mix (t.r[k], colour.r * 255.0f, a);
                    t.g[k] = mix (t.g[k], colour.g * 255.0f, a);
                    t.b[k] = mix (t.b[k], colour.b * 255.0f, a);
                }
        }
    }

    // Orange-peel relief of sprayed powder, lit from the upper left: the slope of a soft bump field
    // towards the light.
    Field peelShading (int w, int h, float sigma, uint32_t seed)
    {
        const Field bumps = periodicNoise (w, h, sigma, seed);
        const Vec3 light = lightDirection();
        Field shade (w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const float dx = (bumps.wrapped (x + 1, y) - bumps.wrapped (x - 1, y)) * 0.5f;
                const float dy = (bumps.wrapped (x, y + 1) - bumps.wrapped (x, y - 1)) * 0.5f;
                // a surface tilted towards the light (height falling towards it) is brighter
                shade.at (x, y) = dx * light.x + dy * light.y;
            }
        shade.normalise();
        return shade;
    }
} // namespace

Artwork drawPowder()
{
    constexpr int size = 1024;
    const Field fine = periodicNoise (size, size, 0.55f, 101);
    const Field clumps = periodicNoise (size, size, 1.6f, 102);
    const Field peel = peelShading (size, size, 3.0f, 103);
    const Field cloud = periodicNoise (size, size, 60.0f, 104);
    const Field tint = periodicNoise (size, size, 1.2f, 105);

    Texture t (size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float v = 2.3f * fine.at (x, y) + 1.3f * clumps.at (x, y) + 1.0f * peel.at (x, y) + 0.8f * cloud.at (x, y);
            const float warm = 0.35f * tint.at (x, y);
            const size_t i = t.index (x, y);
            t.r[i] = v + warm;
            t.g[i] = v;
            t.b[i] = v - warm;
        }
    t.offsetMeanTo (Col::bytes (27, 26, 25));
    return t.toArtwork ("powder.png", 15.0f, 38.0f);
}

Artwork drawRackPlate()
{
    constexpr int w = 512, h = 256;
    const Field fine = periodicNoise (w, h, 0.6f, 201);
    const Field clumps = periodicNoise (w, h, 1.5f, 202);
    const Field peel = peelShading (w, h, 3.5f, 203);
    const Field soft = periodicNoise (w, h, 14.0f, 204);
    const Field cloud = periodicNoise (w, h, 42.0f, 205);
    const Field hue = periodicNoise (w, h, 6.0f, 206);

    const Col base = Col::bytes (107, 78, 150);
    Texture t (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // brightness as a factor, so the grain stays violet instead of greying out
            const float k = 1.0f + 0.03f * fine.at (x, y) + 0.014f * clumps.at (x, y) + 0.013f * peel.at (x, y)
                            + 0.006f * soft.at (x, y) + 0.005f * cloud.at (x, y);
            const float shift = 0.006f * hue.at (x, y); // a slight drift between blue and red violet
            const size_t i = t.index (x, y);
            t.r[i] = base.r * 255.0f * k * (1.0f + shift);
            t.g[i] = base.g * 255.0f * k;
            t.b[i] = base.b * 255.0f * k * (1.0f - shift * 0.5f);
        }

    sprinkle (t, 260, 207, 0.45f, 1.05f, Col::bytes (206, 190, 232), 0.35f, 0.8f);
    sprinkle (t, 60, 208, 0.4f, 0.8f, Col::bytes (60, 40, 90), 0.25f, 0.5f);
    t.offsetMeanTo (base);
    return t.toArtwork ("rack_plate.png");
}

Artwork drawWood()
{
    constexpr int w = 96, h = 1600;

    // Slow wander of the growth lines across the strip, so they are straight-ish but not ruled.
    const Field wander = periodicNoise (w, h, 30.0f, 260.0f, 301);
    const Field spacing = periodicNoise (w, h, 40.0f, 200.0f, 302);
    const Field streaks = periodicNoise (w, h, 0.7f, 22.0f, 303);
    const Field fibres = periodicNoise (w, h, 0.45f, 6.0f, 304);
    const Field pores = periodicNoise (w, h, 0.5f, 3.0f, 305);
    const Field figure = periodicNoise (w, h, 10.0f, 120.0f, 306);

    const Col dark = Col::bytes (74, 38, 28);
    const Col light = Col::bytes (160, 104, 80);

    Texture t (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = (float) x + 0.5f;
            const float u = fx + 3.5f * wander.at (x, y) + 0.004f * (float) y;
            const float period = 9.0f + 1.6f * spacing.at (x, y);
            const float phase = u / period - std::floor (u / period);
            // early wood rises slowly, late wood is a narrow darker band
            const float ring = smoothstep (0.55f, 0.85f, phase) * (1.0f - smoothstep (0.88f, 1.0f, phase));

            float v = 0.56f;
            v -= 0.26f * ring;
            v += 0.07f * streaks.at (x, y) + 0.045f * fibres.at (x, y) + 0.05f * figure.at (x, y);
            v -= 0.16f * smoothstep (1.6f, 2.8f, pores.at (x, y)); // open pores: short dark dashes

            // rounded long edges turn away from the light; the middle carries a soft varnish sheen
            const float across = fx / (float) w;
            const float edge = std::sin (juce::MathConstants<float>::pi * across);
            v *= 0.42f + 0.58f * std::pow (edge, 0.7f);
            v += 0.05f * std::exp (-std::pow ((across - 0.36f) / 0.16f, 2.0f));
            v *= 1.04f - 0.06f * (float) y / (float) h;

            const Col c = mix (dark, light, clamp01 (v));
            const size_t i = t.index (x, y);
            t.r[i] = c.r * 255.0f;
            t.g[i] = c.g * 255.0f;
            t.b[i] = c.b * 255.0f;
        }
    t.scaleMeanTo (Col::bytes (116, 73, 57));
    return t.toArtwork ("wood2.png");
}

} // namespace artgen
