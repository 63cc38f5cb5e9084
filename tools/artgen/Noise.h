#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace artgen
{

// Integer hash noise: the same inputs give the same numbers on every machine and every run.
uint32_t hash (uint32_t x);
uint32_t hash (int x, int y, uint32_t seed);
float hashUnit (int x, int y, uint32_t seed);   // 0..1
float hashSigned (int x, int y, uint32_t seed); // -1..1

// A float image used for noise, masks, height maps and shadows.
struct Field
{
    int w = 0, h = 0;
    std::vector<float> v;

    Field() = default;
    Field (int width, int height, float init = 0.0f) : w (width), h (height), v ((size_t) (width * height), init) {}

    float& at (int x, int y) { return v[(size_t) (y * w + x)]; }
    float at (int x, int y) const { return v[(size_t) (y * w + x)]; }
    float clamped (int x, int y) const;
    float wrapped (int x, int y) const;
    float sample (float x, float y) const; // bilinear, clamped at the borders

    // Separable gaussian; `wrap` treats the field as a torus so periodic textures stay periodic.
    void blur (float sigmaX, float sigmaY, bool wrap);
    void blur (float sigma, bool wrap) { blur (sigma, sigma, wrap); }

    float mean() const;
    // zero mean, unit standard deviation
    void normalise();
};

// White noise in -1..1.
Field whiteNoise (int w, int h, uint32_t seed);

// Blurred white noise on a torus, normalised: isotropic, with no lattice to show as a grid, and it
// tiles by construction.
Field periodicNoise (int w, int h, float sigma, uint32_t seed);
Field periodicNoise (int w, int h, float sigmaX, float sigmaY, uint32_t seed);

} // namespace artgen
