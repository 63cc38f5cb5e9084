// The application icon: the ivory pointer knob on a dark rounded plate, inside an amber sweep arc
// that ends where the pointer points. Drawn once at 256 px and reduced by area averaging, so the
// small sizes are the same picture rather than a redraw.

#include "Art.h"
#include "Relief.h"

namespace artgen
{

namespace
{
constexpr int master = 256;

Canvas fromArtwork (const Artwork& art)
{
    Canvas canvas (art.width, art.height);
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x)
        {
            const uint8_t* p = art.pixel (x, y);
            canvas.at (x, y) = RGBA::fromBytes (p[0], p[1], p[2], art.channels == 4 ? p[3] / 255.0f : 1.0f);
        }
    return canvas;
}

// Box filter over the exact source area of each target pixel, in premultiplied colour.
Canvas reduce (const Canvas& src, int w, int h)
{
    Canvas out (w, h);
    const double sx = (double) src.w / w, sy = (double) src.h / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            RGBA sum;
            for (int j = (int) std::floor (y0); j < (int) std::ceil (y1); ++j)
            {
                const double wy = std::min (y1, j + 1.0) - std::max (y0, (double) j);
                for (int i = (int) std::floor (x0); i < (int) std::ceil (x1); ++i)
                {
                    const double wx = std::min (x1, i + 1.0) - std::max (x0, (double) i);
                    sum = sum + src.at (i, j) * (float) (wx * wy);
                }
            }
            out.at (x, y) = sum * (float) (1.0 / (sx * sy));
        }
    return out;
}

Canvas drawMaster()
{
    constexpr float c = master * 0.5f;
    const juce::Rectangle<float> plate (10.0f, 8.0f, 236.0f, 236.0f);
    constexpr float radius = 46.0f;

    // the arc runs clockwise from lower left to the top, where the pointer is
    constexpr float arcRadius = 97.0f;
    const float arcStart = juce::degreesToRadians (-135.0f), arcEnd = 0.0f;

    auto height = [=] (float x, float y)
    {
        const float inside = -sdRoundedRect (x, y, plate, radius);
        return inside <= 0.0f ? 0.0f : 6.0f * roundOver (inside, 7.0f);
    };

    const Field grain = periodicNoise (master, master, 1.2f, 907);
    const Col charcoal = Col::bytes (40, 38, 36);
    const Col amber = Col::bytes (255, 184, 77);
    const Col cream = Col::bytes (238, 226, 201);

    Canvas icon (master, master);
    icon.shade (
        4,
        [&] (float x, float y)
        {
            const float d = sdRoundedRect (x, y, plate, radius);
            if (d >= 0.0f)
            {
                const float shadow =
                    0.5f *
                    (1.0f - smoothstep (-3.0f, 7.0f, sdRoundedRect (x - 1.5f, y - 4.0f, plate, radius)));
                return RGBA { 0, 0, 0, shadow };
            }

            const Vec3 n = normalOf (height, x, y, 0.3f);
            const float v = (y - plate.getY()) / plate.getHeight();
            Col colour =
                charcoal * (diffuse (n, 0.55f) * (1.12f - 0.24f * v) * (1.0f + 0.05f * grain.sample (x, y)));
            colour = colour + Col { 1, 1, 1 } * (0.12f * specular (n, 30.0f));

            // angle measured clockwise from the top, like a knob's scale
            const float dx = x - c, dy = y - c;
            const float r = std::hypot (dx, dy);
            const float angle = std::atan2 (dx, -dy);

            // printed scale: eleven cream ticks over the knob's travel
            const float travel = juce::degreesToRadians (135.0f);
            if (std::abs (angle) <= travel + 0.05f)
            {
                const float step = 2.0f * travel / 10.0f;
                const float nearest = std::round ((angle + travel) / step) * step - travel;
                const float across = std::abs (angle - nearest) * r;
                const float tick = (1.0f - smoothstep (1.6f, 2.6f, across)) * smoothstep (104.0f, 106.0f, r) *
                                   (1.0f - smoothstep (112.0f, 114.0f, r));
                colour = mix (colour, cream, 0.85f * tick);
            }

            // the amber arc, brightest at its leading end, with a soft glow around it
            if (angle >= arcStart - 0.2f && angle <= arcEnd + 0.2f)
            {
                const float along = clamp01 ((angle - arcStart) / (arcEnd - arcStart));
                const float ends = smoothstep (arcStart - 0.03f, arcStart + 0.03f, angle) *
                                   (1.0f - smoothstep (arcEnd - 0.03f, arcEnd + 0.03f, angle));
                const float core = 1.0f - smoothstep (3.0f, 5.0f, std::abs (r - arcRadius));
                const float glow = std::exp (-std::pow ((r - arcRadius) / 9.0f, 2.0f));
                const float strength = (0.35f + 0.65f * along) * ends;
                colour = mix (colour, amber, clamp01 (core * strength + 0.35f * glow * strength));
            }
            return colour.withAlpha (1.0f);
        });

    // the pointer knob, reduced to sit inside the arc
    const Canvas knob = reduce (fromArtwork (drawChickenHead()), 170, 170);
    Canvas layer (master, master);
    const int offset = (master - knob.w) / 2;
    for (int y = 0; y < knob.h; ++y)
        for (int x = 0; x < knob.w; ++x)
            layer.at (x + offset, y + offset) = knob.at (x, y);
    icon.composite (layer);
    return icon;
}
}  // namespace

std::vector<Artwork> drawAppIcons()
{
    const Canvas full = drawMaster();
    std::vector<Artwork> icons;
    for (const int size : { 48, 128, 256 })
        icons.push_back (toArtwork ("tavro-phaser-" + juce::String (size) + ".png",
                                    size == master ? full : reduce (full, size, size), 4));
    return icons;
}

}  // namespace artgen
