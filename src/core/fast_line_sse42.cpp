// The fast path's kernel for x86-64 with SSE4.2 (and no AVX2): the AVX2 intrinsics
// through SIMDe, each in two halves of 128 bits.
#if defined(__x86_64__) && defined(__GNUC__)
#define ROVLOG_FAST_SSE42 1
#include "fast_line_kernel.hpp"
#endif
