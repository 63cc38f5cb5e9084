#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace artgen
{

// Premultiplied linear-ish colour in 0..1; everything is composited in float and quantised once,
// so dark gradients do not band on the way.
struct RGBA
{
    float r = 0, g = 0, b = 0, a = 0;

    static RGBA opaque (float r, float g, float b) { return { r, g, b, 1.0f }; }
    static RGBA fromBytes (int r, int g, int b, float alpha = 1.0f)
    {
        return { r / 255.0f * alpha, g / 255.0f * alpha, b / 255.0f * alpha, alpha };
    }

    RGBA operator* (float k) const { return { r * k, g * k, b * k, a * k }; }
    RGBA operator+ (RGBA o) const { return { r + o.r, g + o.g, b + o.b, a + o.a }; }

    // this drawn over `below`
    RGBA over (RGBA below) const
    {
        const float k = 1.0f - a;
        return { r + below.r * k, g + below.g * k, b + below.b * k, a + below.a * k };
    }
};

struct Canvas
{
    int w = 0, h = 0;
    std::vector<RGBA> px;

    Canvas() = default;
    Canvas (int width, int height) : w (width), h (height), px ((size_t) (width * height)) {}

    RGBA& at (int x, int y) { return px[(size_t) (y * w + x)]; }
    const RGBA& at (int x, int y) const { return px[(size_t) (y * w + x)]; }

    // Draws `top` over this canvas (same size).
    void composite (const Canvas& top);

    // Fills every pixel from shader(x, y) averaged over ss x ss sub-samples; the shader returns
    // premultiplied colour for a point in pixel coordinates (pixel centres at +0.5).
    void shade (int ss, const std::function<RGBA (float, float)>& shader);
};

// One finished image, unpremultiplied, 8 bits per channel, rows top to bottom.
struct Artwork
{
    juce::String name;
    int width = 0, height = 0;
    int channels = 4; // 4 = RGBA (PNG colour type 6), 3 = RGB (colour type 2)
    std::vector<uint8_t> bytes;

    uint8_t* pixel (int x, int y) { return bytes.data() + ((size_t) y * (size_t) width + (size_t) x) * (size_t) channels; }
    const uint8_t* pixel (int x, int y) const { return bytes.data() + ((size_t) y * (size_t) width + (size_t) x) * (size_t) channels; }
};

Artwork toArtwork (const juce::String& name, const Canvas& canvas, int channels);
// Straight alpha field with one constant colour: every pixel keeps exactly that RGB, even where
// alpha is zero, which premultiplied storage cannot promise.
Artwork alphaArtwork (const juce::String& name, int w, int h, juce::Colour rgb, const std::function<float (int, int)>& alpha);
juce::Image toImage (const Artwork& art);
Canvas fromImage (const juce::Image& image);

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }
inline float mix (float a, float b, float t) { return a + (b - a) * t; }
inline float smoothstep (float e0, float e1, float x)
{
    const float t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

struct Vec3
{
    float x = 0, y = 0, z = 0;
    Vec3 operator+ (Vec3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (float k) const { return { x * k, y * k, z * k }; }
    float dot (Vec3 o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 normalised() const
    {
        const float l = std::sqrt (x * x + y * y + z * z);
        return l > 0 ? Vec3 { x / l, y / l, z / l } : Vec3 { 0, 0, 1 };
    }
};

struct Col
{
    float r = 0, g = 0, b = 0;
    Col operator* (float k) const { return { r * k, g * k, b * k }; }
    Col operator* (Col o) const { return { r * o.r, g * o.g, b * o.b }; }
    Col operator+ (Col o) const { return { r + o.r, g + o.g, b + o.b }; }
    static Col bytes (int r, int g, int b) { return { r / 255.0f, g / 255.0f, b / 255.0f }; }
    RGBA withAlpha (float a) const { return { clamp01 (r) * a, clamp01 (g) * a, clamp01 (b) * a, a }; }
};

inline Col mix (Col a, Col b, float t) { return a + (b + a * -1.0f) * t; }

// The one light every image shares: upper left, somewhat in front of the panel.
inline Vec3 lightDirection() { return Vec3 { -0.48f, -0.62f, 0.62f }.normalised(); }

} // namespace artgen
