#include "engine/SampleLoop.h"

#include <atomic>

namespace ph
{
namespace generic
{
double runSampleLoop (LoopState&, const LoopConstants&, float*, float*, int, ControlUpdate, void*);
void retune (StereoCascade&, double, double, int, int);
} // namespace generic

#if TAVRO_HAS_AVX2_KERNEL
namespace avx2
{
double runSampleLoop (LoopState&, const LoopConstants&, float*, float*, int, ControlUpdate, void*);
void retune (StereoCascade&, double, double, int, int);
} // namespace avx2
#endif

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

double runSampleLoop (LoopState& s, const LoopConstants& k, float* left, float* right, int n, ControlUpdate update,
                      void* context)
{
#if TAVRO_HAS_AVX2_KERNEL
    if (activeKernel() == Kernel::avx2)
        return avx2::runSampleLoop (s, k, left, right, n, update, context);
#endif
    return generic::runSampleLoop (s, k, left, right, n, update, context);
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
