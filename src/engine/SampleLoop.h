#pragma once

#include "engine/Character.h"
#include "engine/Modulation.h"
#include "engine/Motion.h"
#include "engine/Simd.h"
#include "engine/StereoCascade.h"

// The per-sample part of a block: envelopes, the control clock, the mode's sections, tone, ducking
// and the loudness-compensated mix. Plain C++ over the two sides in SIMD lanes; a build with AVX2
// and FMA is chosen at run time where the processor has them.

namespace ph
{

// Everything the sample loop carries from sample to sample and from block to block.
struct LoopState
{
    StereoCascade a, b;     // the A and B cascades, left and right in lanes
    double env = 0.0;       // input envelope (4 ms attack, 180 ms release), for the Envelope shape
    double duckEnv = 0.0;   // input peak hold for ducking (250 ms release)
    double duckGain = 1.0;  // smoothed wet gain of the ducking
    double mixSmoothed = -1.0;
    Vec2 barberTarget[2] {};  // the barber-pole weights of A and B, left and right in lanes
    Vec2 barberWeight[2] {};
    Vec2 toneLp {}, toneHp {};
    int controlCountdown = 0;  // samples until the next control update
    Motion motion;             // what the control updates move

    // The cascades at a new rate, their memories and the tone filters clear, the control clock
    // starting again.
    void prepare (double sampleRate);

    // Everything that carries from block to block back to where a run starts (a host's prepare).
    void reset();

    // False if any filter memory or smoother has gone bad (not finite).
    bool isFinite() const;

    // Every memory back to silence (coefficients, ramps and the control clock are kept); the next
    // control update puts the cascades on their sweep at once.
    void clear();
};

// What stays fixed for a block.
struct LoopConstants
{
    BlockConstants character;
    int mode;
    double mix;
    double duckAmount;  // 0.9 x duck
    double envAttack, envRelease;
    double glide;        // per sample, of the mix and the ducking gain
    double barberGlide;  // per sample, of the barber-pole weights
    int controlPeriod;   // samples from one control update to the next: 16 host samples
    Sweep sweep;

    // For a block of these parameters, the loop running at `factor` times the host's rate: the same
    // glide times and control clock in host time at every factor.
    static LoopConstants make (const Params& p, double hostRate, int factor);
};

// What the envelope follower and the ducking detector read, sample for sample: the loop's own input
// (the buffer it processes in place: each sample is read before it is written) or a key signal.
// Both follow the larger magnitude of the two sides.
struct Detector
{
    const float* left;
    const float* right;
};

// The control update (Motion.cpp): advances the motion and retunes the cascades the mode uses. The
// loop runs it on the sample where it falls due (every controlPeriod-th, counted across blocks).
void updateControl (LoopState&, const LoopConstants&);

// Sets a stereo cascade's ramps to the coefficients for a sweep frequency per side (the body of
// StereoCascade::target, built per instruction set like the loop).
void retune (StereoCascade&, double freqLeft, double freqRight, int stages, int rampSamples);

// Runs n samples of the stereo work buffer in place, the detectors reading `detector`; returns the
// sum of the squares of what it wrote (both sides, in double), for the gain match.
double runSampleLoop (LoopState&, const LoopConstants&, float* left, float* right, Detector detector, int n);

// Which build of the loop runs: the best one the processor supports, or one chosen by a test.
enum class Kernel { automatic, generic, avx2 };
void useKernel (Kernel);
Kernel activeKernel();
bool kernelAvailable (Kernel);

} // namespace ph
