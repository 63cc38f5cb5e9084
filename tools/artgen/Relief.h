#pragma once

// Shading of height fields: the round parts are modelled as a height (in pixels) over the panel and
// lit by one light from the upper left, which keeps every highlight and shadow consistent.

#include "Canvas.h"
#include "Noise.h"

namespace artgen
{

template <typename HeightFn>
Vec3 normalOf (const HeightFn& height, float x, float y, float eps = 0.3f)
{
    const float dx = (height (x + eps, y) - height (x - eps, y)) / (2.0f * eps);
    const float dy = (height (x, y + eps) - height (x, y - eps)) / (2.0f * eps);
    return Vec3 { -dx, -dy, 1.0f }.normalised();
}

// Diffuse light, scaled so a face looking straight at the viewer comes out at 1.
inline float diffuse (Vec3 n, float ambient = 0.42f)
{
    const Vec3 l = lightDirection();
    return (ambient + (1.0f - ambient) * std::max (0.0f, n.dot (l))) / (ambient + (1.0f - ambient) * l.z);
}

inline float specular (Vec3 n, float shininess)
{
    const Vec3 half = (lightDirection() + Vec3 { 0, 0, 1 }).normalised();
    return std::pow (std::max (0.0f, n.dot (half)), shininess);
}

// Brightness of the room seen in a mirror-like surface: a big soft window up and to the left,
// a dim ceiling, a darker floor. Metals take their look from this rather than from diffuse light.
inline float environment (Vec3 n)
{
    const Vec3 r { 2.0f * n.z * n.x, 2.0f * n.z * n.y, 2.0f * n.z * n.z - 1.0f };
    const Vec3 window = Vec3 { -0.55f, -0.62f, 0.56f }.normalised();
    const float key = std::pow (std::max (0.0f, r.dot (window)), 6.0f);
    const float sky = 0.5f + 0.5f * std::clamp (-r.y * 0.8f + r.z * 0.4f, -1.0f, 1.0f);
    return 0.16f + 0.34f * sky + 0.95f * key;
}

// Soft shadow of `object` cast onto the panel: its coverage, blurred, offset and darkened.
inline Canvas castShadow (const Canvas& object, float dx, float dy, float sigma, float opacity)
{
    Field mask (object.w, object.h);
    for (int y = 0; y < object.h; ++y)
        for (int x = 0; x < object.w; ++x)
            mask.at (x, y) = object.at (x, y).a;
    mask.blur (sigma, false);

    Canvas shadow (object.w, object.h);
    for (int y = 0; y < object.h; ++y)
        for (int x = 0; x < object.w; ++x)
            shadow.at (x, y) = RGBA { 0, 0, 0, opacity * mask.sample ((float) x + 0.5f - dx, (float) y + 0.5f - dy) };
    return shadow;
}

// Signed distance to a disc.
inline float sdCircle (float x, float y, float cx, float cy, float r)
{
    return std::hypot (x - cx, y - cy) - r;
}

// Signed distance to an axis-aligned rounded rectangle.
inline float sdRoundedRect (float x, float y, juce::Rectangle<float> r, float radius)
{
    const float qx = std::abs (x - r.getCentreX()) - (r.getWidth() * 0.5f - radius);
    const float qy = std::abs (y - r.getCentreY()) - (r.getHeight() * 0.5f - radius);
    return std::hypot (std::max (qx, 0.0f), std::max (qy, 0.0f)) + std::min (std::max (qx, qy), 0.0f) - radius;
}

// Quarter-round edge profile: 0 at the edge, 1 once `inside` reaches `radius`.
inline float roundOver (float inside, float radius)
{
    const float t = clamp01 (inside / radius);
    return std::sqrt (1.0f - (1.0f - t) * (1.0f - t));
}

// Smooth maximum, for fillets where two raised shapes meet.
inline float smoothMax (float a, float b, float k)
{
    const float h = clamp01 (0.5f + 0.5f * (a - b) / k);
    return mix (b, a, h) + k * h * (1.0f - h);
}

} // namespace artgen
