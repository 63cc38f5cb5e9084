// The sample loop built for AVX2 with fused multiply-add (compiled with -mavx2 -mfma on x86-64);
// runSampleLoop only calls it on processors that have both.
#define TAVRO_KERNEL avx2
#include "engine/SampleLoopKernel.inl"
