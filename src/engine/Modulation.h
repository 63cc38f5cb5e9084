#pragma once

#include <cmath>
#include <cstdint>

#include "engine/Params.h"

// The maths of the sweep: oscillator shapes, the random generator, the envelope follower and the
// frequency mappings. The processor's control update strings them together every 16 samples.

namespace ph
{

inline constexpr int kControlPeriod = 16;
inline constexpr double kTwoPi = 6.283185307179586476925;
inline constexpr double kPi = 3.14159265358979323846;

inline double frac (double x) { return x - std::floor (x); }

// Advances a phase in cycles and wraps it once at 1.
inline void advancePhase (double& phase, double increment)
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}

// The 32-bit linear congruential generator behind the Random shape.
inline std::uint32_t nextRandom (std::uint32_t state) { return state * 1664525u + 1013904223u; }

// A random draw in [0.1, 0.9) from the generator's top 24 bits.
inline double randomLevel (std::uint32_t state)
{
    return 0.1 + 0.8 * (double) (state >> 8) / 16777216.0;
}

// Envelope follower: 4 ms attack, 180 ms release, on the larger of the two input magnitudes.
struct EnvelopeCoefficients
{
    double attack, release;

    static EnvelopeCoefficients forRate (double fs)
    {
        return { std::exp (-1.0 / (0.004 * fs)), std::exp (-1.0 / (0.18 * fs)) };
    }

    double follow (double env, double peak) const
    {
        const double c = peak > env ? attack : release;
        return peak + (env - peak) * c;
    }
};

inline double sineShape (double phi) { return 0.5 - 0.5 * std::cos (kTwoPi * phi); }
inline double triangleShape (double phi) { return 1.0 - std::fabs (2.0 * phi - 1.0); }
inline double analogShape (double phi) { return std::pow (sineShape (phi), 1.8); }

inline double randomShape (double phi, double from, double to)
{
    return from + (to - from) * phi * phi * (3.0 - 2.0 * phi);
}

// 0 at -48 dBFS, 1 at -6 dBFS.
inline double envelopeShape (double envSmooth)
{
    const double v = (20.0 * std::log10 (envSmooth + 1e-9) + 48.0) / 42.0;
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// The main oscillator's value in [0, 1] for a shape at phase phi.
inline double lfoShape (int shape, double phi, double randFrom, double randTo, double envSmooth)
{
    switch (shape)
    {
        case triangle: return triangleShape (phi);
        case analog: return analogShape (phi);
        case random: return randomShape (phi, randFrom, randTo);
        case envelope: return envelopeShape (envSmooth);
        default: return sineShape (phi);
    }
}

// Dual mode's second oscillator follows the main shape where it can: Triangle and Analog keep
// their shape, Envelope is mirrored (1 - lfo), Sine and Random become a sine.
inline double secondShape (int shape, double phi2, double lfo)
{
    switch (shape)
    {
        case triangle: return triangleShape (phi2);
        case analog: return analogShape (phi2);
        case envelope: return 1.0 - lfo;
        default: return sineShape (phi2);
    }
}

inline double centreHz (double center) { return 80.0 * std::pow (50.0, center); }
inline double depthOctaves (double depth) { return 0.25 + 3.75 * depth; }

// Classic and Dual: the sweep frequency for an oscillator value in [0, 1].
inline double sweepHz (double centre, double octaves, double lfo)
{
    return centre * std::exp2 ((lfo - 0.5) * 2.0 * octaves);
}

// Barber-pole: each cascade climbs (or falls) exponentially through `span` octaves above `base` and
// jumps back; its weight sin^2(pi phi) is zero at the jump, and the two cascades, half a cycle
// apart, always weigh 1 together.
struct BarberPole
{
    double span, base;

    static BarberPole forSweep (double centre, double octaves)
    {
        const double span = std::fmax (2.0 * octaves, 2.0);
        return { span, centre * std::exp2 (-span / 2.0) };
    }

    double hz (double phi, bool down) const { return base * std::exp2 (span * (down ? 1.0 - phi : phi)); }

    static double weight (double phi)
    {
        const double s = std::sin (kPi * phi);
        return s * s;
    }
};

} // namespace ph
