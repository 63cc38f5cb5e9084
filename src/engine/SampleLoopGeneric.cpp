// The sample loop for any processor: SSE2 on x86-64, the compiler's choice elsewhere.
#define TAVRO_KERNEL generic
#include "engine/SampleLoopKernel.inl"
