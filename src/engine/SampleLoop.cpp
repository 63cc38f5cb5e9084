/*
 * Routes the sample loop and the retuning to the generic or the AVX2 build at run time, and holds
 * the parts of LoopState and LoopConstants that need no such builds. LoopConstants::make turns a
 * block's parameters into per-sample constants, which runSampleLoop hands to the chosen kernel
 * along with the running LoopState. isFinite and clear belong together: one detects a state that
 * has gone bad, the other brings it back to rest without rewinding the oscillators.
 */
#include "engine/SampleLoop.h"

#include <atomic>
#include <cmath>

#include "engine/FastMath.h"
#include "engine/SampleLoopKernels.h"

namespace ph
{
namespace
{
std::atomic<Kernel> chosen { Kernel::automatic };

bool cpuHasAvx2()
{
#if TAVRO_HAS_AVX2_KERNEL
    // The processor is asked once, on the first call. Both features must be present, AVX2 alone is
    // not enough.
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}
} // namespace

bool kernelAvailable (Kernel k) { return k != Kernel::avx2 || cpuHasAvx2(); }

// A kernel that cannot run here is stored as automatic, so activeKernel can return a stored choice
// without checking the processor again.
void useKernel (Kernel k) { chosen = kernelAvailable (k) ? k : Kernel::automatic; }

Kernel activeKernel()
{
    // Relaxed order is enough: the value stands alone and no other data is published through it.
    const auto k = chosen.load (std::memory_order_relaxed);
    if (k != Kernel::automatic)
        return k;
    return cpuHasAvx2() ? Kernel::avx2 : Kernel::generic;
}

double runSampleLoop (LoopState& s, const LoopConstants& k, float* left, float* right, Detector detector, int n)
{
#if TAVRO_HAS_AVX2_KERNEL
    if (activeKernel() == Kernel::avx2)
        return avx2::runSampleLoop (s, k, left, right, detector, n);
#endif
    return generic::runSampleLoop (s, k, left, right, detector, n);
}

namespace
{
bool finite (Vec2 v) { return std::isfinite (v[0]) && std::isfinite (v[1]); }

bool finite (const StereoCascade& c)
{
    // Covers all kMaxStages, not just the stages in use, so a bad value in an idle stage is found
    // before a higher stage count brings it in.
    bool ok = finite (c.fbState) && finite (c.fbGrid);
    for (int i = 0; i < kMaxStages; ++i)
        ok = ok && finite (c.x1[i]) && finite (c.y1[i]) && finite (c.coef[i]) && finite (c.inc[i]);
    return ok;
}

void silence (StereoCascade& c)
{
    c.fbState = Vec2 {};
    // Rest is not zero here: grid (0.0) carries index 576 (12 * 48), the entry for tanh 0, while a
    // plain 0.0 would point at entry 0, tanh (-12).
    c.fbGrid = splat (TanhTable::grid (0.0));
    for (int i = 0; i < kMaxStages; ++i)
    {
        c.x1[i] = c.y1[i] = Vec2 {};
        // Finite coefficients survive. A bad one is zeroed together with its increment, since
        // either would spoil the other at the next ramp step.
        if (! finite (c.coef[i]) || ! finite (c.inc[i]))
            c.coef[i] = c.inc[i] = Vec2 {};
    }
}
} // namespace

bool LoopState::isFinite() const
{
    return finite (a) && finite (b) && finite (toneLp) && finite (toneHp) && finite (barberWeight[0])
           && finite (barberWeight[1]) && std::isfinite (env) && std::isfinite (duckEnv) && std::isfinite (duckGain)
           && std::isfinite (mixSmoothed);
}

// The phases and random draws carry on; restart makes the next update set the cascades at once
// instead of ramping from zeroed coefficients.
void LoopState::clear()
{
    silence (a);
    silence (b);
    toneLp = toneHp = Vec2 {};
    barberWeight[0] = barberTarget[0];
    barberWeight[1] = barberTarget[1];
    env = duckEnv = 0.0;
    duckGain = 1.0;
    mixSmoothed = -1.0;
    motion.restart = true;
}

void LoopState::prepare (double sampleRate)
{
    // Detune rows: left A, left B, right A, right B.
    a.prepare (sampleRate, kDetune[0], kDetune[2]);
    b.prepare (sampleRate, kDetune[1], kDetune[3]);
    toneLp = toneHp = Vec2 {};
    controlCountdown = 0;
    motion.restart = true;
}

// Unlike clear(), this rewinds the oscillators and leaves the cascades' filter state alone.
// motion.reset() also raises restart, through Motion's default.
void LoopState::reset()
{
    motion.reset();
    env = duckEnv = 0.0;
    duckGain = 1.0;
    mixSmoothed = -1.0;
    toneLp = toneHp = Vec2 {};
    controlCountdown = 0;
}

LoopConstants LoopConstants::make (const Params& p, double hostRate, int factor)
{
    const double rate = hostRate * factor;
    const auto character = BlockConstants::make (p, rate);
    const auto envelope = EnvelopeCoefficients::forRate (rate);

    // The same glide times at k x the rate: a step of 1 - (1 - c)^(1/k) per sample. Standard keeps
    // its constants exactly.
    auto perSample = [factor] (double standard)
    { return factor == 1 ? standard : 1.0 - std::pow (1.0 - standard, 1.0 / factor); };

    // The control clock keeps its time too (16 host samples): the oscillators and the retuning cost
    // no more at 2x and 4x, and the per-sample ramps between updates grow to match.
    const int controlPeriod = kControlPeriod * factor;

    // At factor 2 the 0.02 step becomes about 0.01005: two such steps leave 0.98 of the distance,
    // as one does at factor 1. Sweep takes the clamped character.stages, so it tunes as many
    // stages as the sections run.
    return { character,
             p.mode,
             (double) p.mix,
             0.9 * (double) p.duck,
             envelope.attack,
             envelope.release,
             perSample (0.002),
             perSample (0.02),
             controlPeriod,
             Sweep (p, character.stages, rate, controlPeriod) };
}

void retune (StereoCascade& c, double freqLeft, double freqRight, int stages, int rampSamples)
{
#if TAVRO_HAS_AVX2_KERNEL
    if (activeKernel() == Kernel::avx2)
        return avx2::retune (c, freqLeft, freqRight, stages, rampSamples);
#endif
    generic::retune (c, freqLeft, freqRight, stages, rampSamples);
}

} // namespace ph
