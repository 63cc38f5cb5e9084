// Panel furniture: push keys, the display bezel, the recessed frame and the unlit lamp. The keys,
// bezel and frame are nine-sliced by the editor, so everything here is a function of the distance to
// the nearest edge: the stretched middles stay uniform and the corners keep their shape.

#include "Art.h"
#include "Relief.h"

namespace artgen
{

Artwork drawKey (bool pressed)
{
    constexpr int w = 200, h = 64;

    // A pressed key sits lower: shifted down and right, closer to the panel, hardly any shadow.
    const juce::Rectangle<float> body = pressed ? juce::Rectangle<float> (3.0f, 3.5f, 193.0f, 56.0f)
                                                : juce::Rectangle<float> (2.0f, 2.0f, 193.0f, 56.0f);
    constexpr float radius = 13.0f;
    const float bevelWidth = pressed ? 3.5f : 5.0f;
    const float bevelHeight = pressed ? 2.5f : 5.0f;
    const float crown = pressed ? 0.0f : 2.2f; // a raised key is very slightly barrel-shaped
    const Col plastic = pressed ? Col::bytes (39, 39, 40) : Col::bytes (44, 44, 46);

    auto height = [=] (float x, float y)
    {
        const float inside = -sdRoundedRect (x, y, body, radius);
        if (inside <= 0.0f)
            return 0.0f;
        const float v = (y - body.getCentreY()) / (body.getHeight() * 0.5f);
        return bevelHeight * roundOver (inside, bevelWidth) + crown * (1.0f - v * v);
    };

    const float shadowX = pressed ? 0.3f : 2.5f, shadowY = pressed ? 1.2f : 3.5f;
    const float shadowOpacity = pressed ? 0.32f : 0.62f;

    Canvas key (w, h);
    key.shade (4, [&] (float x, float y)
    {
        const float d = sdRoundedRect (x, y, body, radius);
        if (d < 0.0f)
        {
            const Vec3 n = normalOf (height, x, y, 0.25f);
            const float gloss = (pressed ? 0.08f : 0.22f) * specular (n, 40.0f);
            const Col c = plastic * diffuse (n, 0.5f) + Col { 1, 1, 1 } * gloss;
            return c.withAlpha (1.0f);
        }
        // cast shadow (soft, down and to the right) plus a tight contact line at the foot
        const float cast = shadowOpacity * (1.0f - smoothstep (-2.0f, pressed ? 2.5f : 5.0f, sdRoundedRect (x - shadowX, y - shadowY, body, radius)));
        const float contact = (pressed ? 0.35f : 0.45f) * (1.0f - smoothstep (0.0f, 1.8f, d));
        return RGBA { 0, 0, 0, 1.0f - (1.0f - cast) * (1.0f - contact) };
    });

    return toArtwork (pressed ? "button_down.png" : "button_up.png", key, 4);
}

Artwork drawBezel()
{
    constexpr int w = 240, h = 180;
    const juce::Rectangle<float> outer (1.0f, 1.0f, 238.0f, 178.0f);
    const juce::Rectangle<float> window = outer.reduced (17.0f);
    constexpr float outerRadius = 16.0f, windowRadius = 6.0f;

    auto height = [=] (float x, float y)
    {
        const float fromOuter = -sdRoundedRect (x, y, outer, outerRadius);
        const float fromWindow = sdRoundedRect (x, y, window, windowRadius);
        if (fromOuter <= 0.0f || fromWindow <= 0.0f)
            return 0.0f;
        // rounded outer edge, flat top, then a chamfer down towards the glass
        return std::min (6.0f * roundOver (fromOuter, 4.0f), 1.0f + 1.0f * fromWindow);
    };

    const Col grey = Col::bytes (60, 60, 63);

    Canvas bezel (w, h);
    bezel.shade (4, [&] (float x, float y)
    {
        if (sdRoundedRect (x, y, outer, outerRadius) >= 0.0f || sdRoundedRect (x, y, window, windowRadius) <= 0.0f)
            return RGBA {};
        const Vec3 n = normalOf (height, x, y, 0.25f);
        const float falloff = 1.06f - 0.12f * y / (float) h; // the light comes from above
        const Col c = grey * (diffuse (n, 0.38f) * falloff) + Col { 1, 1, 1 } * (0.12f * specular (n, 22.0f));
        return c.withAlpha (1.0f);
    });
    return toArtwork ("bezel.png", bezel, 4);
}

Artwork drawRecess()
{
    constexpr int size = 320;
    constexpr float wall = 6.0f;   // visible depth of the walls
    constexpr float reach = 26.0f; // the shadow is gone before the 28 px slice line

    const Col litWall = Col::bytes (44, 43, 43);
    const Col darkWall = Col::bytes (17, 16, 16);

    Canvas frame (size, size);
    frame.shade (4, [=] (float x, float y)
    {
        const float dl = x, dt = y, dr = (float) size - x, db = (float) size - y;
        const float nearest = std::min ({ dl, dt, dr, db });

        if (nearest < wall)
        {
            // walls meet in mitres; the top and left walls face away from the light
            const bool facesAway = std::min (dt, dl) <= std::min (dr, db);
            const float depth = nearest / wall; // 0 at the panel edge, 1 at the floor
            if (facesAway)
            {
                const Col c = darkWall * (1.0f - 0.35f * depth);
                return c.withAlpha (1.0f);
            }
            // the lit walls catch a little more light at the lip
            const Col c = litWall * (1.0f + 0.18f * (1.0f - smoothstep (0.0f, 1.5f, nearest)) - 0.1f * (depth - 0.5f));
            return c.withAlpha (1.0f);
        }

        // floor: the shadow thrown by the top and left walls, and a hint of occlusion at the foot
        // of the lit walls
        auto fall = [=] (float d) { const float t = 1.0f - smoothstep (0.0f, reach - wall, d - wall); return t * t; };
        const float shadow = 1.0f - (1.0f - 0.78f * fall (dt)) * (1.0f - 0.78f * fall (dl));
        auto foot = [=] (float d) { return 0.25f * (1.0f - smoothstep (0.0f, 3.0f, d - wall)); };
        const float occlusion = 1.0f - (1.0f - foot (dr)) * (1.0f - foot (db));
        return RGBA { 0, 0, 0, 1.0f - (1.0f - shadow) * (1.0f - occlusion) };
    });
    return toArtwork ("recess2.png", frame, 4);
}

Artwork drawLampOff()
{
    constexpr int size = 48;
    constexpr float c = size * 0.5f;
    constexpr float lensR = 0.234f * size, bezelR = 15.0f, seat = lensR + 0.6f;

    auto height = [=] (float x, float y)
    {
        const float r = std::hypot (x - c, y - c);
        if (r >= bezelR)
            return 0.0f;
        if (r < lensR)
            return 2.0f + 3.5f * std::sqrt (1.0f - (r * r) / (lensR * lensR));
        if (r < seat)
            return 1.5f;
        const float t = (r - (seat + bezelR) * 0.5f) / ((bezelR - seat) * 0.5f);
        return 1.5f + 2.2f * std::sqrt (std::max (0.0f, 1.0f - t * t));
    };

    Canvas lamp (size, size);
    lamp.shade (8, [&] (float x, float y)
    {
        const float r = std::hypot (x - c, y - c);
        if (r >= bezelR)
            return RGBA {};
        const Vec3 n = normalOf (height, x, y, 0.12f);

        if (r >= seat)
        {
            const float v = 0.55f * environment (n) + 0.18f * diffuse (n) + 0.35f * specular (n, 50.0f);
            return Col { v * 0.9f, v * 0.9f, v * 0.93f }.withAlpha (1.0f);
        }
        if (r >= lensR)
            return Col { 0.04f, 0.04f, 0.04f }.withAlpha (1.0f);

        // dark glass dome: a crisp reflection of the light, a faint one of the room, and a glint
        // of light refracted through to the far side of the dome
        const Vec3 l = lightDirection();
        const float far = clamp01 (((x - c) * -l.x + (y - c) * -l.y) / lensR);
        const float refracted = 0.12f * std::pow (far, 2.5f) * smoothstep (lensR, lensR * 0.55f, r);
        const float v = 0.05f + 0.1f * environment (n) + 0.9f * specular (n, 120.0f) + 0.12f * specular (n, 10.0f);
        return Col { v + refracted * 1.0f, v + refracted * 0.8f, v + refracted * 0.65f }.withAlpha (1.0f);
    });
    return toArtwork ("lamp_off.png", lamp, 4);
}

} // namespace artgen
