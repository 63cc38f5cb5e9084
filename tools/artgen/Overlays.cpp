// Light overlays. Each is one colour with an alpha field, so they are written as straight alpha and
// keep their exact colour even where they fade to nothing.

#include "Art.h"

namespace artgen
{

Artwork drawGlass()
{
    constexpr int w = 512, h = 320;
    constexpr float peak = 76.0f;

    return alphaArtwork ("glass.png", w, h, juce::Colours::white, [] (int x, int y)
    {
        const float u = ((float) x + 0.5f) / (float) w;
        const float v = ((float) y + 0.5f) / (float) h;

        // Distance along the diagonal from the upper-left corner; the reflected window edge is a
        // slightly curved line across it, so the sheen reads as a reflection rather than a ramp.
        const float d = (u * 0.62f + v * 0.38f);
        const float bow = 0.05f * std::sin (juce::MathConstants<float>::pi * v);
        const float edge = 0.43f + bow;

        const float bright = 1.0f - smoothstep (edge - 0.16f, edge + 0.015f, d);     // the sheen itself
        const float falloff = std::pow (clamp01 (1.0f - d / 0.95f), 2.2f);            // faint wash beyond it
        const float corner = 1.0f - 0.4f * smoothstep (0.0f, 0.4f, d);                // densest at the corner

        const float a = std::max (bright * corner, 0.16f * falloff);
        return peak * a;
    });
}

Artwork drawMeterGlow()
{
    constexpr int w = 512, h = 320;
    constexpr float peak = 140.0f;
    constexpr float cx = w * 0.5f, cy = h * 0.58f;

    return alphaArtwork ("meterglow.png", w, h, juce::Colour (255, 204, 122), [] (int x, int y)
    {
        const float dx = ((float) x + 0.5f - cx) / (w * 0.5f);
        const float dy = ((float) y + 0.5f - cy) / (h * 0.5f);

        // a broad soft bloom with a denser core, pulled to zero before the image edge
        const float r2 = dx * dx * 1.05f + dy * dy * 1.25f;
        const float core = std::exp (-r2 * 5.0f);
        const float bloom = std::exp (-r2 * 1.6f);
        const float window = 1.0f - smoothstep (0.55f, 1.0f, std::sqrt (dx * dx * 0.9f + dy * dy * 0.8f));
        return peak * clamp01 ((0.62f * core + 0.38f * bloom) * window / (0.62f + 0.38f));
    });
}

Artwork drawLampGlow()
{
    constexpr int size = 48;
    constexpr float peak = 246.0f;

    return alphaArtwork ("lamp_glow.png", size, size, juce::Colours::white, [] (int x, int y)
    {
        const float dx = (float) x + 0.5f - size * 0.5f;
        const float dy = (float) y + 0.5f - size * 0.5f;
        const float r = std::sqrt (dx * dx + dy * dy) / (size * 0.5f);

        // a flat hot core that fills the lens (radius 0.47 here), then a soft halo that reaches zero
        // at the edge: masked at the lens size it lights the whole lens, at 1.7x it blooms around it
        const float core = 1.0f - smoothstep (0.32f, 0.62f, r);
        const float halo = std::pow (clamp01 (1.0f - r), 1.5f);
        return peak * clamp01 (0.75f * core + 0.25f * halo + 0.25f * core * halo);
    });
}

} // namespace artgen
