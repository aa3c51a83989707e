// The fast path's kernel for the browser page: the AVX2 intrinsics through SIMDe, on
// WebAssembly SIMD128 (a build with -msimd128).
#if defined(__wasm_simd128__) && defined(__clang__)
#include "fast_line_kernel.hpp"
#endif
