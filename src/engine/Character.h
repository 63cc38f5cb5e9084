#pragma once

#include <algorithm>
#include <cmath>

#include "engine/Params.h"

// Per-block constants of the character controls (feedback, warmth, tone, ducking) and the
// loudness-compensated mix.

namespace ph
{

// The feedback gain of each section: the feedback, kept within +-0.95 (the loop's ceiling); Dual runs
// two sections in series, each at three quarters of it, so that the pair rings no more than one.
inline double sectionGain (int mode, double feedback)
{
    const double limited = std::clamp (feedback, -0.95, 0.95);
    return mode == dual ? limited * 0.75 : limited;
}

struct BlockConstants
{
    int stages;       // per cascade, 2..24
    double drive;     // warmth drive, 1 = clean
    double gain;      // feedback gain of each section (sectionGain)
    double lpCoef;    // tone low-pass
    double hpCoef;    // tone high-pass, 0 = off
    double duckRel;   // ducking envelope release per sample
    double comp;      // wet power compensation of the feedback resonance

    static BlockConstants make (const Params& p, double fs)
    {
        BlockConstants k {};
        k.stages = std::clamp (p.stages, 2, 24);
        k.drive = 1.0 + 4.0 * (double) p.warmth;
        k.gain = sectionGain (p.mode, (double) p.feedback);

        const double tone = p.tone;
        const double lpHz = tone < 0.0 ? 18000.0 * std::pow (1.0 / 12.0, -tone) : 20000.0;
        const double hpHz = tone > 0.0 ? 20.0 * std::pow (25.0, tone) : 0.0;
        k.lpCoef = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * std::min (0.45 * fs, lpHz) / fs);
        k.hpCoef = hpHz > 0.0 ? 1.0 - std::exp (-2.0 * 3.14159265358979323846 * hpHz / fs) : 0.0;

        k.duckRel = std::exp (-1.0 / (0.25 * fs));
        k.comp = wetCompensation (k.gain, p.mode);
        return k;
    }

    // ((1 + g) / (1 - g))^0.6 for g limited to +-0.9, squared for Dual's two sections in series.
    static double wetCompensation (double gain, int mode)
    {
        const double gc = std::clamp (gain, -0.9, 0.9);
        const double p = std::pow ((1.0 + gc) / (1.0 - gc), 0.6);
        return mode == dual ? p * p : p;
    }
};

// These two run per sample inside the instruction-set builds of the sample loop, so they are
// static (one copy per build) and call no shared templates.

// How far the ducking has the input: 0 at -42 dBFS and below, 1 at -12 dBFS and above.
static inline double duckDepth (double duckEnv)
{
    const double t = (20.0 * std::log10 (duckEnv + 1e-9) + 42.0) / 30.0;
    return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

// Keeps the mix's loudness steady: dry and wet add in power, the wet path weighed by comp.
static inline double mixNormalisation (double w, double comp)
{
    const double power = (1.0 - w) * (1.0 - w) + w * w * comp;
    return 1.0 / std::sqrt (0.05 < power ? power : 0.05);
}

} // namespace ph
