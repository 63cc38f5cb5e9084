#pragma once

#include <cmath>

namespace ph
{

inline constexpr int kMaxStages = 24;

// Fixed per-stage frequency ratios near 1, one row per cascade (left A, left B, right A, right B):
// no two stages, sides or cascades sit on exactly the same frequency.
extern const double kDetune[4][kMaxStages];

// One chain of first-order all-pass stages with a saturating feedback loop around it.
struct Cascade
{
    double fs = 48000.0;
    double fbCoef = 0.5;   // one-pole smoothing of the fed-back signal
    double fbState = 0.0;  // the smoothed cascade output that is fed back
    double x1[kMaxStages] = {};
    double y1[kMaxStages] = {};
    double coef[kMaxStages] = {};
    double inc[kMaxStages] = {};  // added to coef before each sample (linear ramps)
    double detune[kMaxStages] = {};

    // Sample rate, cleared filter state, this cascade's detune row and the 7 kHz feedback low-pass.
    void prepare (double sampleRate, const double (&detuneRow)[kMaxStages]);

    // Sets the stage coefficients for a sweep frequency: stages spread geometrically over
    // +-1.2 * spread octaves around freq, each detuned, ramped linearly over rampSamples
    // (1 = set at once).
    void target (double freq, int stages, double spread, int rampSamples);

    // One sample through the section: saturated feedback, optional drive, the stages.
    // g is the feedback gain, drive the warmth drive (1 = clean).
    double section (double x, double g, double drive, int stages) noexcept
    {
        const double t = std::tanh (fbState) * g;
        double v = x + t;

        if (drive > 1.0001)
            v = std::tanh (v * drive) / drive;

        for (int i = 0; i < stages; ++i)
        {
            coef[i] += inc[i];
            const double y = coef[i] * v + x1[i] - coef[i] * y1[i];
            x1[i] = v;
            y1[i] = y;
            v = y;
        }

        fbState += fbCoef * (v - fbState);
        return v + t;
    }
};

// The prewarped first-order all-pass coefficient whose phase passes -90 degrees at hz.
inline double allpassCoefficient (double hz, double sampleRate)
{
    const double w = std::tan (3.14159265358979323846 * hz / sampleRate);
    return (w - 1.0) / (w + 1.0);
}

// Stage frequencies are kept between 15 Hz and 0.46 fs (NaN goes to the top).
inline double clampStageHz (double hz, double sampleRate)
{
    const double highest = 0.46 * sampleRate;
    return hz < 15.0 ? 15.0 : (hz < highest ? hz : highest);
}

} // namespace ph
