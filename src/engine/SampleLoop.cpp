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
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
#else
    return false;
#endif
}
} // namespace

bool kernelAvailable (Kernel k) { return k != Kernel::avx2 || cpuHasAvx2(); }

void useKernel (Kernel k) { chosen = kernelAvailable (k) ? k : Kernel::automatic; }

Kernel activeKernel()
{
    const auto k = chosen.load (std::memory_order_relaxed);
    if (k != Kernel::automatic)
        return k;
    return cpuHasAvx2() ? Kernel::avx2 : Kernel::generic;
}

double runSampleLoop (LoopState& s, const LoopConstants& k, float* left, float* right, Detector detector,
                      int n, ControlUpdate update, void* context)
{
#if TAVRO_HAS_AVX2_KERNEL
    if (activeKernel() == Kernel::avx2)
        return avx2::runSampleLoop (s, k, left, right, detector, n, update, context);
#endif
    return generic::runSampleLoop (s, k, left, right, detector, n, update, context);
}

namespace
{
bool finite (Vec2 v) { return std::isfinite (v[0]) && std::isfinite (v[1]); }

bool finite (const StereoCascade& c)
{
    bool ok = finite (c.fbState) && finite (c.fbGrid);
    for (int i = 0; i < kMaxStages; ++i)
        ok = ok && finite (c.x1[i]) && finite (c.y1[i]) && finite (c.coef[i]) && finite (c.inc[i]);
    return ok;
}

void silence (StereoCascade& c)
{
    c.fbState = Vec2 {};
    c.fbGrid = splat (TanhTable::grid (0.0));
    for (int i = 0; i < kMaxStages; ++i)
    {
        c.x1[i] = c.y1[i] = Vec2 {};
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
