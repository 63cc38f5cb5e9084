#pragma once

#include <cmath>

// Transcendentals for the hot paths, accurate far below float resolution.

namespace ph
{

// tanh from a table of its Taylor expansions (degree 3) at 48 points per unit from -12 to 12: error
// below 2.1e-9 (7.6e-11 from flattening beyond +-12). Entry k of each column belongs to the point
// (k - offset) / 48: tanh and its first three derivatives over their factorials. One column per
// coefficient, so that an entry is one load with a scaled index.
//
// The nearest entry comes from a magic-number rounding: grid(x) = 48 x + offset + 1.5 * 2^52 holds
// the entry's index in its low 32 bits. Callers compute that grid value alongside x itself (often
// folded into the multiply-add that makes x), which keeps it off the loops' serial chains.
struct TanhTable
{
    static constexpr int perUnit = 48;
    static constexpr int offset = 12 * perUnit;
    static constexpr int rows = 2 * offset + 1;
    static constexpr double magic = 6755399441055744.0 + offset;  // 1.5 * 2^52 + offset

    static constexpr double grid (double x) { return x * perUnit + magic; }

    alignas (64) double c0[rows], c1[rows], c2[rows], c3[rows];

    TanhTable();
};

// Built on first use.
const TanhTable& tanhTable();

// The first-order all-pass coefficient for a stage at hz: (w - 1) / (w + 1) with w = tan(pi hz / fs),
// which is tan(pi hz / fs - pi / 4). For stage frequencies up to 0.46 fs that angle stays within
// +-pi/4, where a rational approximation (Lambert's continued fraction, 7 terms) is exact to 6e-16.
// piOverFs is pi / fs. Works on double and on SIMD vectors alike; static, so each instruction-set
// build keeps its own.
template <typename T>
static inline T allpassCoefficientFast (T hz, T piOverFs)
{
    const T x = hz * piOverFs - 0.78539816339744830962;
    const T z = x * x;
    const T p = ((-36.0 * z + 6930.0) * z - 270270.0) * z + 2027025.0;
    const T q = (((z - 630.0) * z + 51975.0) * z - 945945.0) * z + 2027025.0;
    return x * p / q;
}

} // namespace ph
