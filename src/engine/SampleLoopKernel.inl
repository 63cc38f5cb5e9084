// The sample loop, included by one source file per instruction set (SampleLoopGeneric.cpp,
// SampleLoopAvx2.cpp), each defining TAVRO_KERNEL to name its copy. Everything it calls is local to
// the including file (static, or in the unnamed namespace): the linker must never pick the AVX2
// build of a shared inline function for the generic path.

#ifndef TAVRO_KERNEL
 #error "define TAVRO_KERNEL before including the kernel"
#endif

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/FastMath.h"
#include "engine/SampleLoopKernels.h"

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace ph
{
namespace
{

inline Vec2 fma (Vec2 a, Vec2 b, Vec2 c)
{
#if defined(__FMA__)
    return (Vec2) _mm_fmadd_pd ((__m128d) a, (__m128d) b, (__m128d) c);
#else
    return a * b + c;
#endif
}

inline double maxOf (double a, double b)
{
#if defined(__SSE2__)
    return _mm_cvtsd_f64 (_mm_max_sd (_mm_set_sd (b), _mm_set_sd (a)));  // a < b ? b : a, without a branch
#else
    return a < b ? b : a;
#endif
}

inline double fma1 (double a, double b, double c)
{
#if defined(__FMA__)
    return _mm_cvtsd_f64 (_mm_fmadd_sd (_mm_set_sd (a), _mm_set_sd (b), _mm_set_sd (c)));
#else
    return a * b + c;
#endif
}

// ifTrue or ifFalse by a bit mask rather than a branch.
inline double select (bool condition, double ifTrue, double ifFalse)
{
    std::uint64_t t, f;
    std::memcpy (&t, &ifTrue, sizeof t);
    std::memcpy (&f, &ifFalse, sizeof f);
    const std::uint64_t mask = 0 - (std::uint64_t) condition;
    const std::uint64_t r = (t & mask) | (f & ~mask);
    double result;
    std::memcpy (&result, &r, sizeof result);
    return result;
}
inline double clamp01 (double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// The row of a grid value: its mantissa counted from the magic number's, kept inside the table
// (values past +-12 read the flat end rows; the count is exact up to 2^51).
inline std::int64_t rowOf (double grid)
{
    std::int64_t bits;
    std::memcpy (&bits, &grid, sizeof bits);
    const std::int64_t row = bits - 0x4338000000000000;  // the bits of 1.5 * 2^52
    return row < 0 ? 0 : (row > TanhTable::rows - 1 ? TanhTable::rows - 1 : row);
}

// tanh of both lanes, given x and its grid value (TanhTable::grid of x, computed by the caller):
// the table entry nearest to x and its cubic in the distance from the entry.
inline Vec2 tanhAt (Vec2 x, Vec2 grid, const TanhTable& table)
{
    const Vec2 k = grid - splat (TanhTable::magic);
    const Vec2 dx = fma (k, splat (-1.0 / TanhTable::perUnit), x);

    const std::int64_t r0 = rowOf (grid[0]), r1 = rowOf (grid[1]);
    const Vec2 c0 { table.c0[r0], table.c0[r1] }, c1 { table.c1[r0], table.c1[r1] };
    const Vec2 c2 { table.c2[r0], table.c2[r1] }, c3 { table.c3[r0], table.c3[r1] };
    return fma (dx * dx, fma (c3, dx, c2), fma (c1, dx, c0));
}

struct SectionConstants
{
    Vec2 gain;        // feedback gain
    Vec2 driveGain;   // feedback gain x drive
    Vec2 drive;
    Vec2 inverseDrive;
    int stages;
};

// One sample through one section of both sides: saturated feedback, optional drive, the stages.
// The stages are all-pass filters in series, so their output is an affine function of the section
// input: o = P v + Q, with P and Q built from this sample's coefficients and the memories alone.
// That keeps the serial chain from v to o one multiply-add long; every stage's output follows
// from v the same way, all at once.
template <bool drive>
inline Vec2 section (StereoCascade& c, Vec2 x, const SectionConstants& k, const TanhTable& table)
{
    const int stages = k.stages;

    // Everything that does not wait for this sample's feedback comes first.
    alignas (16) Vec2 P[kMaxStages], Q[kMaxStages];
    Vec2 p = splat (1.0), q {};

    for (int i = 0; i < stages; ++i)
    {
        const Vec2 coef = c.coef[i] + c.inc[i];
        c.coef[i] = coef;
        q = fma (coef, q, c.x1[i] - coef * c.y1[i]);
        p = coef * p;
        P[i] = p;
        Q[i] = q;
    }

    // The next feedback state is an affine function of this sample's last nonlinearity:
    // fbState' = a w + held, with w the drive's output (or v without drive).
    const Vec2 fbCoef = splat (c.fbCoef);
    const Vec2 held = fma (fbCoef, q, (splat (1.0) - fbCoef) * c.fbState);
    const Vec2 perUnit = splat ((double) TanhTable::perUnit), magic = splat (TanhTable::magic);

    // The serial part, two table lookups long: saturated feedback, drive, and the next state with
    // its grid value (each grid value folded into the multiply-add before its lookup).
    const Vec2 saturated = tanhAt (c.fbState, c.fbGrid, table);
    const Vec2 t = saturated * k.gain;

    Vec2 v;
    if constexpr (drive)
    {
        const Vec2 xd = x * k.drive;
        const Vec2 u = fma (saturated, k.driveGain, xd);
        const Vec2 driven = tanhAt (u, fma (saturated, k.driveGain * perUnit, fma (xd, perUnit, magic)), table);
        const Vec2 a = fbCoef * p * k.inverseDrive;
        c.fbState = fma (a, driven, held);
        c.fbGrid = fma (driven, a * perUnit, fma (held, perUnit, magic));
        v = driven * k.inverseDrive;
    }
    else
    {
        v = x + t;
        const Vec2 a = fbCoef * p;
        c.fbState = fma (a, v, held);
        c.fbGrid = fma (saturated, a * k.gain * perUnit, fma (fma (a, x, held), perUnit, magic));
    }

    // Every stage's output follows from v at once.
    Vec2 input = v;
    for (int i = 0; i < stages; ++i)
    {
        const Vec2 y = fma (P[i], v, Q[i]);
        c.x1[i] = input;
        c.y1[i] = y;
        input = y;
    }

    return input + t;
}

// One loop per mode and drive; tone high-pass and ducking are switched per block and predicted.
template <int mode, bool drive>
double loop (LoopState& s, const LoopConstants& k, float* left, float* right, Detector detector, int n)
{
    const auto& table = tanhTable();
    const auto& ch = k.character;
    const SectionConstants sections { splat (ch.gain), splat (ch.gain * ch.drive), splat (ch.drive), splat (1.0 / ch.drive), ch.stages };
    const Vec2 lpCoef = splat (ch.lpCoef), hpCoef = splat (ch.hpCoef);
    const bool highPass = ch.hpCoef > 0.0;
    const bool ducking = k.duckAmount > 0.0 || k.duckAmount < 0.0;

    // The loudness normalisation changes only while mix or ducking glide.
    double lastW = -1.0, norm = 1.0;
    Vec2 squares {};

    for (int i = 0; i < n; ++i)
    {
        const Vec2 x { left[i], right[i] };

        // Both envelopes without branches (the signal decides, and noise is unpredictable): the
        // peak hold is the larger of the peak and the released value.
        const double peak =
            maxOf (std::fabs ((double) detector.left[i]), std::fabs ((double) detector.right[i]));
        s.env = peak + (s.env - peak) * select (peak > s.env, k.envAttack, k.envRelease);
        s.duckEnv = maxOf (peak, peak + (s.duckEnv - peak) * ch.duckRel);

        if (s.controlCountdown-- <= 0)
        {
            s.controlCountdown = k.controlPeriod - 1;
            updateControl (s, k);
        }

        Vec2 y;
        if constexpr (mode == 1)
        {
            y = section<drive> (s.b, section<drive> (s.a, x, sections, table), sections, table);
        }
        else if constexpr (mode == 2)
        {
            const Vec2 ya = section<drive> (s.a, x, sections, table);
            const Vec2 yb = section<drive> (s.b, x, sections, table);
            s.barberWeight[0] += splat (k.barberGlide) * (s.barberTarget[0] - s.barberWeight[0]);
            s.barberWeight[1] += splat (k.barberGlide) * (s.barberTarget[1] - s.barberWeight[1]);
            y = s.barberWeight[0] * ya + s.barberWeight[1] * yb;
        }
        else
        {
            y = section<drive> (s.a, x, sections, table);
        }

        s.toneLp += lpCoef * (y - s.toneLp);
        Vec2 wet = s.toneLp;
        if (highPass)
        {
            s.toneHp += hpCoef * (s.toneLp - s.toneHp);
            wet = s.toneLp - s.toneHp;
        }

        // Without ducking its target is 1 whatever the level: no logarithm needed.
        const double duckTarget = ducking ? 1.0 - k.duckAmount * duckDepth (s.duckEnv) : 1.0;
        s.duckGain += k.glide * (duckTarget - s.duckGain);
        s.mixSmoothed += k.glide * (k.mix - s.mixSmoothed);

        const double w = s.mixSmoothed * s.duckGain;
        if (std::memcmp (&w, &lastW, sizeof (double)) != 0)
        {
            norm = mixNormalisation (w, ch.comp);
            lastW = w;
        }

        const Vec2 out = (x * splat (1.0 - w) + wet * splat (w)) * splat (norm);
        const float l = (float) out[0], r = (float) out[1];
        left[i] = l;
        right[i] = r;
        const Vec2 written { l, r };
        squares = fma (written, written, squares);
    }

    return squares[0] + squares[1];
}

using Loop = double (*) (LoopState&, const LoopConstants&, float*, float*, Detector, int);

template <int mode>
Loop pick (bool drive)
{
    return drive ? loop<mode, true> : loop<mode, false>;
}

} // namespace

namespace TAVRO_KERNEL
{

// Two stages of both sides per step: four lanes of the same all-pass coefficient formula.
void retune (StereoCascade& c, double freqLeft, double freqRight, int stages, int rampSamples)
{
    using Vec4 = double __attribute__ ((vector_size (32)));
    const Vec4 freq { freqLeft, freqRight, freqLeft, freqRight };
    const Vec4 lowest { 15.0, 15.0, 15.0, 15.0 };
    const double top = 0.46 * c.fs, piOverFs = 3.14159265358979323846 / c.fs;
    const Vec4 highest { top, top, top, top }, angle { piOverFs, piOverFs, piOverFs, piOverFs };
    const double step = rampSamples > 1 ? 1.0 / (double) rampSamples : 0.0;
    const Vec4 steps { step, step, step, step };

    // Loaded and stored in the sample loop's 16-byte pieces, so that the stores just made by the loop
    // forward to these loads (and these stores to its next loads) without a stall.
    auto join = [] (const Vec2& lo, const Vec2& hi) { return Vec4 { lo[0], lo[1], hi[0], hi[1] }; };
    auto split = [] (const Vec4& v, Vec2& lo, Vec2& hi) {
        lo = Vec2 { v[0], v[1] };
        hi = Vec2 { v[2], v[3] };
    };

    for (int i = 0; i < stages; i += 2)
    {
        const Vec4 coef = join (c.coef[i], c.coef[i + 1]);
        Vec4 hz = freq * join (c.stageFactor[i], c.stageFactor[i + 1]);
        hz = hz < lowest ? lowest : (hz < highest ? hz : highest);
        const Vec4 a = allpassCoefficientFast (hz, angle);

        if (rampSamples > 1)
        {
            split ((a - coef) * steps, c.inc[i], c.inc[i + 1]);
        }
        else
        {
            split (a, c.coef[i], c.coef[i + 1]);
            c.inc[i] = c.inc[i + 1] = Vec2 {};
        }
    }
}

double runSampleLoop (LoopState& s, const LoopConstants& k, float* left, float* right, Detector detector,
                      int n)
{
    const bool drive = k.character.drive > 1.0001;
    const Loop run = k.mode == 1 ? pick<1> (drive) : k.mode == 2 ? pick<2> (drive) : pick<0> (drive);
    return run (s, k, left, right, detector, n);
}

} // namespace TAVRO_KERNEL
} // namespace ph
