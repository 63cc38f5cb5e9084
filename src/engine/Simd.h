#pragma once

// Two doubles processed as one: the left and right side of a cascade pair run in the two lanes.
// GCC and Clang turn these into SSE2 (or AVX with FMA where the kernel is built for it) on x86 and
// into NEON or plain scalar code elsewhere.

namespace ph
{

using Vec2 = double __attribute__ ((vector_size (16), aligned (16)));
using Vec2i = long long __attribute__ ((vector_size (16), aligned (16)));

// static: each instruction-set build of the kernels keeps its own copy.
static inline Vec2 splat (double v) { return Vec2 { v, v }; }

} // namespace ph
