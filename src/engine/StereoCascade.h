#pragma once

#include "engine/Cascade.h"
#include "engine/FastMath.h"
#include "engine/Simd.h"

// Two cascades side by side, the left one in lane 0 and the right one in lane 1, so that both sides
// run in the same instructions. Lane by lane it is a Cascade: the same stages, memories, detune
// rows, ramps and feedback loop.

namespace ph
{

struct StereoCascade
{
    double fs = 48000.0;
    double fbCoef = 0.5;
    Vec2 fbState {};
    Vec2 fbGrid { TanhTable::grid (0.0), TanhTable::grid (0.0) };  // TanhTable::grid of fbState
    alignas (16) Vec2 x1[kMaxStages] {};
    alignas (16) Vec2 y1[kMaxStages] {};
    alignas (16) Vec2 coef[kMaxStages] {};
    alignas (16) Vec2 inc[kMaxStages] {};
    alignas (16) Vec2 detune[kMaxStages] {};

    // The fixed part of each stage's frequency, ratio x detune, for the current stage count and spread.
    alignas (16) Vec2 stageFactor[kMaxStages] {};
    int factorStages = -1;
    double factorSpread = 0.0;

    // Sample rate, cleared state, the two sides' detune rows, the 7 kHz feedback low-pass.
    void prepare (double sampleRate, const double (&left)[kMaxStages], const double (&right)[kMaxStages]);

    // As Cascade::target, for the left and the right sweep frequency.
    void target (double freqLeft, double freqRight, int stages, double spread, int rampSamples);

    // Left out (the B cascade in Classic mode): every stage holds its coefficient until the next
    // target, however far into a control period a block brings the cascade back.
    void hold()
    {
        for (auto& i : inc)
            i = Vec2 {};
    }
};

} // namespace ph
