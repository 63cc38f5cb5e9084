#pragma once

#include "engine/SampleLoop.h"

// The builds of the sample loop (SampleLoopKernel.inl, compiled once per instruction set) that
// SampleLoop.cpp chooses between at run time.
namespace ph
{
namespace generic
{
double runSampleLoop (LoopState&, const LoopConstants&, float*, float*, Detector, int);
void retune (StereoCascade&, double, double, int, int);
} // namespace generic

namespace avx2  // x86-64 only: AVX2 and FMA
{
double runSampleLoop (LoopState&, const LoopConstants&, float*, float*, Detector, int);
void retune (StereoCascade&, double, double, int, int);
} // namespace avx2
} // namespace ph
