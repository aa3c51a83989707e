// The fast path's kernel for aarch64: the AVX2 intrinsics through SIMDe, on NEON.
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__GNUC__)
#include "fast_line_kernel.hpp"
#endif
