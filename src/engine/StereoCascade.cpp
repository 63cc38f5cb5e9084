#include "engine/StereoCascade.h"

#include <cmath>
#include <cstring>

#include "engine/FastMath.h"
#include "engine/SampleLoop.h"

namespace ph
{

void StereoCascade::prepare (double sampleRate, const double (&left)[kMaxStages], const double (&right)[kMaxStages])
{
    fs = sampleRate;
    fbState = Vec2 {};
    fbGrid = splat (TanhTable::grid (0.0));
    for (int i = 0; i < kMaxStages; ++i)
    {
        x1[i] = y1[i] = coef[i] = inc[i] = Vec2 {};
        detune[i] = Vec2 { left[i], right[i] };
    }
    factorStages = -1;
    fbCoef = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * 7000.0 / fs);
}

void StereoCascade::target (double freqLeft, double freqRight, int stages, double spread, int rampSamples)
{
    // The spread ratios change only with the stage count or the spread: not every 16 samples.
    if (stages != factorStages || std::memcmp (&spread, &factorSpread, sizeof (double)) != 0)
    {
        for (int i = 0; i < stages; ++i)
            stageFactor[i] = detune[i] * std::exp2 (((double) i / (double) (stages - 1) - 0.5) * 2.4 * spread);
        factorStages = stages;
        factorSpread = spread;
    }

    retune (*this, freqLeft, freqRight, stages, rampSamples);

    // A stage left out holds its coefficient: should a block bring it back before the next update
    // (a block that starts between two, as automation at a sample makes), it would otherwise go on
    // ramping toward a target long gone, a few steps more each time, past any stable value.
    for (int i = stages; i < kMaxStages; ++i)
        inc[i] = Vec2 {};
}

} // namespace ph
