// The fast path's kernel for x86-64 with AVX2, BMI1, BMI2 and FMA, in the processor's
// own intrinsics.
#if defined(__x86_64__) && defined(__GNUC__)
#include "fast_line_kernel.hpp"
#endif
