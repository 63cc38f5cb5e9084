// The round controls: the ivory pointer knob, the bronze knob, the black rack knob and the screws.
// Each is a height field lit from the upper left, with its own material and a soft cast shadow.

#include "Art.h"
#include "Relief.h"

namespace artgen
{

namespace
{
    // Distance to a tapered bar: a disc of radius r1 at the origin joined by tangents to a disc of
    // radius r2 at (0, length), y pointing along the bar.
    float sdTaperedBar (float x, float y, float r1, float r2, float length)
    {
        x = std::abs (x);
        const float b = (r1 - r2) / length;
        const float a = std::sqrt (1.0f - b * b);
        const float k = -b * x + a * y;
        if (k < 0.0f)
            return std::hypot (x, y) - r1;
        if (k > a * length)
            return std::hypot (x, y - length) - r2;
        return a * x + b * y - r1;
    }

    // A height field sampled on the pixel grid, blurred, and compared with the surface: whatever
    // lies below its surroundings (creases, slots, the foot of a wall) gets less ambient light.
    struct Occlusion
    {
        Field blurred, sharp;
        float strength;

        template <typename HeightFn>
        Occlusion (int w, int h, const HeightFn& height, float sigma, float strengthPerPixel)
            : blurred (w, h), sharp (w, h), strength (strengthPerPixel)
        {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sharp.at (x, y) = height ((float) x + 0.5f, (float) y + 0.5f);
            blurred = sharp;
            blurred.blur (sigma, false);
        }

        float at (float x, float y, float surface) const
        {
            return clamp01 (1.0f - strength * std::max (0.0f, blurred.sample (x, y) - surface));
        }
    };

    Canvas withShadows (const Canvas& object, std::initializer_list<std::array<float, 4>> shadows)
    {
        Canvas result (object.w, object.h);
        for (const auto& s : shadows)
        {
            const Canvas shadow = castShadow (object, s[0], s[1], s[2], s[3]);
            for (size_t i = 0; i < result.px.size(); ++i)
                result.px[i] = shadow.px[i].over (result.px[i]);
        }
        result.composite (object);
        return result;
    }

    // Fine concentric turning marks of spun or lathe-cut metal, as a brightness ripple by radius.
    float turningMarks (float r, uint32_t seed)
    {
        const float t = r * 3.0f;
        const int i = (int) std::floor (t);
        const float f = t - (float) i;
        const float a = hashSigned (i, 0, seed), b = hashSigned (i + 1, 0, seed);
        const float fine = mix (a, b, f * f * (3.0f - 2.0f * f));
        const float slow = std::sin (r * 0.9f + 1.3f) * 0.4f + std::sin (r * 0.37f) * 0.3f;
        return fine * 0.7f + slow * 0.3f;
    }

    // Circularly brushed metal lights up along the diameter across the light: a bow-tie highlight.
    float spunSheen (float x, float y, float cx, float cy)
    {
        const Vec3 l = lightDirection();
        const float angle = std::atan2 (y - cy, x - cx);
        const float lightAngle = std::atan2 (l.y, l.x);
        const float c = std::cos (2.0f * (angle - lightAngle));
        return std::pow (0.5f + 0.5f * c, 3.0f);
    }
} // namespace

Artwork drawChickenHead()
{
    constexpr int size = 256;
    constexpr float c = size * 0.5f;
    constexpr float bodyR = 0.231f * size;

    // the bar: wide end over the middle of the body, tip 20 px from the top edge
    constexpr float baseY = c + 18.0f, baseR = 26.0f, tipR = 9.5f;
    constexpr float tipY = 20.0f + tipR;
    constexpr float barLength = baseY - tipY;

    auto barInside = [=] (float x, float y) { return -sdTaperedBar (x - c, baseY - y, baseR, tipR, barLength); };
    auto bodyInside = [=] (float x, float y) { return bodyR - std::hypot (x - c, y - c); };

    auto lineMask = [=] (float x, float y)
    {
        const float across = 1.0f - smoothstep (1.3f, 2.1f, std::abs (x - c));
        const float along = smoothstep (tipY - tipR + 6.0f, tipY - tipR + 9.0f, y) * (1.0f - smoothstep (c + 2.0f, c + 6.0f, y));
        return across * along;
    };

    auto height = [=] (float x, float y)
    {
        float h = 0.0f;
        const float inBody = bodyInside (x, y);
        if (inBody > 0.0f)
        {
            const float r = bodyR - inBody;
            h = 8.5f * roundOver (inBody, 7.0f) + 2.0f * (1.0f - (r * r) / (bodyR * bodyR));
        }
        const float inBar = barInside (x, y);
        if (inBar > 0.0f)
        {
            const float along = clamp01 ((baseY - y) / barLength);
            const float top = 19.0f - 5.0f * along;
            const float bar = top * roundOver (inBar, 6.5f) + 0.4f * std::min (inBar, 14.0f);
            h = inBody > 0.0f ? smoothMax (h, bar, 3.0f) : bar;
        }
        return h - 0.6f * lineMask (x, y);
    };

    const Occlusion occlusion (size, size, height, 4.0f, 0.09f);
    const Field mottle = periodicNoise (size, size, 9.0f, 401);

    const Col ivory = Col::bytes (236, 223, 190);
    const Col warmShade = Col::bytes (196, 150, 98);
    const Col ink = Col::bytes (44, 34, 28);

    Canvas knob (size, size);
    knob.shade (4, [&] (float x, float y)
    {
        if (bodyInside (x, y) <= 0.0f && barInside (x, y) <= 0.0f)
            return RGBA {};

        const Vec3 n = normalOf (height, x, y, 0.35f);
        const float light = diffuse (n, 0.45f);
        const float ao = occlusion.at (x, y, height (x, y));
        const float m = mottle.sample (x, y);

        // old bakelite: slightly uneven cream, yellowing and warmer where less light reaches
        Col albedo = ivory * (1.0f + 0.02f * m);
        albedo = mix (albedo, albedo * Col::bytes (255, 236, 200), 0.25f + 0.12f * m);
        albedo = mix (albedo, ink, lineMask (x, y));

        const float shadowSide = clamp01 (1.0f - light);
        Col colour = mix (albedo, albedo * warmShade, 0.55f * shadowSide) * (light * ao);

        const float gloss = 0.38f * specular (n, 55.0f) + 0.09f * specular (n, 7.0f);
        colour = colour + Col { 1.0f, 0.97f, 0.9f } * (gloss * ao * (1.0f - 0.6f * lineMask (x, y)));
        return colour.withAlpha (1.0f);
    });

    return toArtwork ("phaser_chicken.png", withShadows (knob, { { 1.5f, 3.5f, 3.0f, 0.45f }, { 3.0f, 7.0f, 8.0f, 0.32f } }), 4);
}

Artwork drawScrew()
{
    constexpr int size = 56;
    constexpr float c = size * 0.5f;
    constexpr float radius = 0.33f * size;
    const float slotAngle = juce::degreesToRadians (-32.0f);
    const float su = std::cos (slotAngle), sv = std::sin (slotAngle);

    auto slotMask = [=] (float x, float y)
    {
        const float across = std::abs (-(x - c) * sv + (y - c) * su);
        return 1.0f - smoothstep (0.9f, 1.9f, across);
    };

    auto height = [=] (float x, float y)
    {
        const float inside = radius - std::hypot (x - c, y - c);
        if (inside <= 0.0f)
            return 0.0f;
        const float r = radius - inside;
        const float dome = 2.6f * roundOver (inside, 2.6f) + 3.2f * (1.0f - (r * r) / (radius * radius));
        return dome - 3.0f * slotMask (x, y) * smoothstep (0.0f, 1.2f, inside);
    };

    const Occlusion occlusion (size, size, height, 1.6f, 0.35f);

    Canvas screw (size, size);
    screw.shade (6, [&] (float x, float y)
    {
        const float r = std::hypot (x - c, y - c);
        if (r >= radius)
            return RGBA {};

        const Vec3 n = normalOf (height, x, y, 0.2f);
        const float ao = occlusion.at (x, y, height (x, y));
        const float marks = 1.0f + 0.1f * turningMarks (r * 2.0f, 501);
        float v = 1.15f * environment (n) * marks + 0.6f * specular (n, 50.0f);
        v *= mix (1.0f, ao, 0.85f);
        // the slot floor is deep in shadow; its far wall catches the light
        const float slot = slotMask (x, y) * smoothstep (0.0f, 2.0f, radius - r);
        v *= 1.0f - 0.6f * slot * (1.0f - clamp01 (n.dot (lightDirection()) - 0.6f) * 2.0f);
        // a dark line where the head's edge meets the panel
        v *= 1.0f - 0.35f * (1.0f - smoothstep (0.0f, 0.9f, radius - r));
        const Col silver = Col { 0.98f, 1.0f, 1.04f } * v;
        return silver.withAlpha (1.0f);
    });

    return toArtwork ("screw.png", withShadows (screw, { { 0.6f, 1.4f, 1.0f, 0.55f }, { 1.2f, 2.5f, 2.5f, 0.35f } }), 4);
}

Artwork drawBronzeKnob()
{
    constexpr int size = 400;
    constexpr float cx = size * 0.5f, cy = size * 0.5f - 4.0f;
    constexpr float outerR = 168.0f, rimOuter = 142.0f, rimInner = 127.0f;
    constexpr float sideDrop = 9.0f; // how much of the side wall shows below, seen a little from above

    auto inTop = [=] (float x, float y) { return outerR - std::hypot (x - cx, y - cy); };
    auto inSide = [=] (float x, float y) { return outerR - std::hypot (x - cx, y - cy - sideDrop); };

    auto height = [=] (float x, float y)
    {
        const float inside = inTop (x, y);
        if (inside <= 0.0f)
            return 0.0f;
        const float r = outerR - inside;
        float h = 14.0f * roundOver (inside, 9.0f);
        // raised copper ring: a half-round bead
        const float bead = (r - (rimInner + rimOuter) * 0.5f) / ((rimOuter - rimInner) * 0.5f);
        if (std::abs (bead) < 1.0f)
            h += 4.0f * std::sqrt (1.0f - bead * bead);
        // the face is a shallow dish
        if (r < rimInner)
            h -= 1.5f + 2.5f * (r * r) / (rimInner * rimInner);
        return h;
    };

    const Occlusion occlusion (size, size, height, 6.0f, 0.12f);
    const Col copper { 0.98f, 0.6f, 0.4f };
    const Col bronze { 0.62f, 0.41f, 0.27f };

    Canvas knob (size, size);
    knob.shade (3, [&] (float x, float y)
    {
        const float top = inTop (x, y);
        if (top <= 0.0f)
        {
            // the cylinder's side, visible as a crescent below the top face
            const float side = inSide (x, y);
            if (side <= 0.0f)
                return RGBA {};
            const float down = clamp01 ((y - cy) / outerR);
            const float edge = 1.0f - smoothstep (0.0f, 2.5f, side);
            const float v = 0.05f + 0.05f * down - 0.03f * edge;
            return Col { v * 1.1f, v * 0.95f, v * 0.85f }.withAlpha (1.0f);
        }

        const float r = outerR - top;
        const Vec3 n = normalOf (height, x, y, 0.3f);
        const float ao = occlusion.at (x, y, height (x, y));

        if (r >= rimOuter)
        {
            // dark, slightly glossy outer ring
            const float v = 0.075f * diffuse (n, 0.35f) * ao + 0.32f * specular (n, 30.0f) + 0.06f * environment (n);
            return Col { v * 1.08f, v * 0.98f, v * 0.9f }.withAlpha (1.0f);
        }
        if (r >= rimInner)
        {
            const float v = environment (n) * 1.05f + 0.4f * specular (n, 60.0f);
            return (copper * (v * ao)).withAlpha (1.0f);
        }

        // spun bronze face: turning marks and the bow-tie sheen of circular brushing
        const float marks = turningMarks (r, 601);
        const float sheen = spunSheen (x, y, cx, cy);
        const float v = (0.36f + 0.28f * environment (n)) * (1.0f + 0.09f * marks) + 0.58f * sheen * (1.0f + 0.25f * marks);
        return (bronze * (v * ao)).withAlpha (1.0f);
    });

    return toArtwork ("knob3d.png", withShadows (knob, { { 0.0f, 5.0f, 4.0f, 0.45f }, { 3.0f, 14.0f, 12.0f, 0.4f } }), 4);
}

Artwork drawRackKnob()
{
    constexpr int size = 320;
    constexpr float c = size * 0.5f;
    constexpr float outerR = 130.0f, skirtTop = 104.0f, capR = 82.0f;
    constexpr int ridges = 72;

    // fluting of the skirt: 1 on a ridge, 0 in a groove
    auto flute = [=] (float x, float y)
    {
        const float a = std::atan2 (y - c, x - c);
        const float w = 0.5f + 0.5f * std::cos (a * (float) ridges);
        return std::pow (w, 0.6f);
    };
    auto edgeR = [=] (float x, float y) { return outerR - 1.6f * (1.0f - flute (x, y)); };

    auto height = [=] (float x, float y)
    {
        const float r = std::hypot (x - c, y - c);
        const float inside = edgeR (x, y) - r;
        if (inside <= 0.0f)
            return 0.0f;
        // conical fluted skirt
        float h = 3.0f * roundOver (inside, 3.0f) + 5.0f * clamp01 ((outerR - r) / (outerR - skirtTop));
        const float fade = smoothstep (skirtTop - 2.0f, skirtTop + 6.0f, r) * (1.0f - smoothstep (outerR - 3.0f, outerR, r));
        h += 1.4f * flute (x, y) * fade;
        // the body rises from the skirt with a rounded shoulder
        const float body = 16.0f * roundOver (skirtTop - r, 7.0f) - 1.0f * clamp01 ((r - capR) / (skirtTop - capR));
        h = r < skirtTop ? smoothMax (h, 8.0f + body * 0.5f, 1.5f) : h;
        // the cap sits in the top, a hair proud, with a small chamfer
        if (r < capR)
            h += 0.8f * roundOver (capR - r, 1.5f);
        return h;
    };

    const Occlusion occlusion (size, size, height, 4.0f, 0.12f);

    Canvas knob (size, size);
    knob.shade (3, [&] (float x, float y)
    {
        const float r = std::hypot (x - c, y - c);
        if (r >= edgeR (x, y))
            return RGBA {};

        const Vec3 n = normalOf (height, x, y, 0.3f);
        const float ao = occlusion.at (x, y, height (x, y));

        if (r < capR - 0.5f)
        {
            const float marks = turningMarks (r, 701);
            const float sheen = spunSheen (x, y, c, c);
            const float v = (0.2f + 0.16f * environment (n)) * (1.0f + 0.12f * marks) + 0.2f * sheen * (1.0f + 0.3f * marks)
                            + 0.3f * specular (n, 80.0f);
            return Col { v * 0.97f, v, v * 1.03f }.withAlpha (1.0f);
        }

        // black plastic
        const float v = 0.045f * diffuse (n, 0.4f) * ao + 0.28f * specular (n, 35.0f) * ao + 0.05f * environment (n);
        return Col { v, v, v * 1.04f }.withAlpha (1.0f);
    });

    return toArtwork ("rack_knob.png", withShadows (knob, { { 0.5f, 3.0f, 2.5f, 0.5f }, { 2.5f, 9.0f, 9.0f, 0.4f } }), 4);
}

} // namespace artgen
