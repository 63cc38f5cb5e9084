/*
 * Turns integer coordinates and a seed into repeatable pseudo-random values, and filters float
 * fields built from them. White noise is hashed per pixel, so it does not depend on the order of
 * filling; periodic noise then blurs it with wrapped edges and rescales it.
 */
#include "Noise.h"

#include <algorithm>
#include <cmath>

namespace artgen
{

uint32_t hash (uint32_t x)
{
    // lowbias32
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

uint32_t hash (int x, int y, uint32_t seed)
{
    // Hashing in stages, seed then y then x, keeps the coordinates from being interchangeable.
    // Negative ones wrap to unsigned values.
    return hash ((uint32_t) x * 0x9e3779b1U ^ hash ((uint32_t) y * 0x85ebca77U ^ hash (seed)));
}

float hashUnit (int x, int y, uint32_t seed)
{
    // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is
    // never reached.
    return (float) (hash (x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

float hashSigned (int x, int y, uint32_t seed)
{
    return hashUnit (x, y, seed) * 2.0f - 1.0f;
}

float Field::clamped (int x, int y) const
{
    return at (std::clamp (x, 0, w - 1), std::clamp (y, 0, h - 1));
}

float Field::wrapped (int x, int y) const
{
    // The remainder of a negative number is negative in C++, hence the second step: with w = 8, x
    // = -1 gives -1, then 7.
    return at (((x % w) + w) % w, ((y % h) + h) % h);
}

float Field::sample (float x, float y) const
{
    // Pixel centres lie at half coordinates, so sampling (0.5, 0.5) returns pixel (0, 0) unmixed.
    x -= 0.5f;
    y -= 0.5f;
    const int x0 = (int) std::floor (x), y0 = (int) std::floor (y);
    const float fx = x - (float) x0, fy = y - (float) y0;
    const float a = clamped (x0, y0), b = clamped (x0 + 1, y0);
    const float c = clamped (x0, y0 + 1), d = clamped (x0 + 1, y0 + 1);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

static std::vector<float> gaussianKernel (float sigma)
{
    // Three sigmas on each side: sigma 4 gives radius 12 and 25 weights.
    const int radius = std::max (1, (int) std::ceil (sigma * 3.0f));
    std::vector<float> k ((size_t) (radius * 2 + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
    {
        const float v = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));
        k[(size_t) (i + radius)] = v;
        sum += v;
    }
    // Weights summing to one keep a constant field at its level.
    for (auto& v : k)
        v /= sum;
    return k;
}

static void blurLine (const float* src, float* dst, int n, int stride, const std::vector<float>& k, bool wrap)
{
    const int radius = (int) k.size() / 2;
    for (int i = 0; i < n; ++i)
    {
        float sum = 0;
        for (int j = -radius; j <= radius; ++j)
        {
            int p = i + j;
            p = wrap ? ((p % n) + n) % n : std::clamp (p, 0, n - 1);
            sum += src[p * stride] * k[(size_t) (j + radius)];
        }
        dst[i * stride] = sum;
    }
}

void Field::blur (float sigmaX, float sigmaY, bool wrap)
{
    // Each pass needs a separate target, because blurLine still reads neighbours it has already
    // processed. A sigma of 0.01 or less skips its axis.
    std::vector<float> tmp (v.size());
    if (sigmaX > 0.01f)
    {
        const auto k = gaussianKernel (sigmaX);
        for (int y = 0; y < h; ++y)
            blurLine (v.data() + y * w, tmp.data() + y * w, w, 1, k, wrap);
        v.swap (tmp);
    }
    if (sigmaY > 0.01f)
    {
        const auto k = gaussianKernel (sigmaY);
        for (int x = 0; x < w; ++x)
            blurLine (v.data() + x, tmp.data() + x, h, w, k, wrap);
        v.swap (tmp);
    }
}

float Field::mean() const
{
    double sum = 0;
    for (float f : v)
        sum += f;
    return (float) (sum / (double) v.size());
}

void Field::normalise()
{
    const float m = mean();
    double sq = 0;
    for (float f : v)
        sq += (double) (f - m) * (double) (f - m);
    const float sd = (float) std::sqrt (sq / (double) v.size());
    // A constant field has no deviation to divide by and becomes all zeros.
    for (auto& f : v)
        f = sd > 0 ? (f - m) / sd : 0.0f;
}

Field whiteNoise (int w, int h, uint32_t seed)
{
    Field f (w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.at (x, y) = hashSigned (x, y, seed);
    return f;
}

Field periodicNoise (int w, int h, float sigmaX, float sigmaY, uint32_t seed)
{
    Field f = whiteNoise (w, h, seed);
    f.blur (sigmaX, sigmaY, true);
    // Blurring shrinks the spread of the values, so normalising has to come last.
    f.normalise();
    return f;
}

Field periodicNoise (int w, int h, float sigma, uint32_t seed)
{
    return periodicNoise (w, h, sigma, sigma, seed);
}

} // namespace artgen
