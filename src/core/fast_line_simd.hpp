#pragma once
// The vector unit a kernel of the fast path is built for. The kernel is written once,
// in x86's AVX2 intrinsics: native in the AVX2 kernel (x86-64), and through SIMDe,
// which implements each intrinsic with the unit at hand, in the SSE4.2 kernel
// (x86-64, a translation unit that defines ROVLOG_FAST_SSE42), the NEON kernel
// (aarch64) and the SIMD128 kernel (WebAssembly, the browser page). A translation unit that
// includes this gets, where its build has a kernel:
//   ROVLOG_FAST_LINE    1
//   ROVLOG_FAST_UNIT    the name of the unit (avx2, sse42, neon), the namespace of its
//                       kernel's functions, so that kernels built in one program for
//                       different units never share a symbol
//   ROVLOG_FAST_TARGET  the attribute of every function that uses the unit
//   ROVLOG_FAST_AVX2    1 in the AVX2 kernel, where the intrinsics are the processor's
//   ROVLOG_FAST_NEON    1 in the NEON kernel, where some helpers take NEON's own
//                       instructions for SIMDe's
//   ROVLOG_FAST_WASM    1 in the WebAssembly SIMD128 kernel (the browser page's),
//                       where some helpers take SIMD128's own instructions

// SIMDe includes these; included here first, so that none of their functions is
// compiled inside the target region below (an inline function of a library compiled
// for SSE4.2 could be the copy that the linker keeps for the whole program).
#include <cfenv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#if defined(ROVLOG_FAST_SSE42)
#if !defined(__x86_64__) || !defined(__GNUC__)
#error "the SSE4.2 kernel is for x86-64, with GCC or clang"
#endif
#define ROVLOG_FAST_LINE 1
#define ROVLOG_FAST_UNIT sse42
#define ROVLOG_FAST_TARGET gnu::target("sse4.2")
#include <nmmintrin.h>
// SIMDe's functions, compiled for SSE4.2 only here, take it from the pragmas; the
// rest of the program stays built for baseline x86-64.
#define SIMDE_X86_SSE4_2_NATIVE
#define SIMDE_ENABLE_NATIVE_ALIASES
#if defined(__clang__)
// SIMDe's 32-byte vectors are clang's vector types, which it would pass in AVX
// registers with AVX and warns of as an ABI change without it. Every function that
// takes or gives one is inlined into the kernel, whose own interface has none, or is
// called only in its own translation unit (the tests' helpers).
#pragma clang diagnostic ignored "-Wpsabi"
#pragma clang attribute push(__attribute__((target("sse4.2"))), apply_to = function)
#include <simde/x86/avx2.h>
#pragma clang attribute pop
#else
#pragma GCC push_options
#pragma GCC target("sse4.2")
#include <simde/x86/avx2.h>
#pragma GCC pop_options
#endif

#elif defined(__x86_64__) && defined(__GNUC__)
#define ROVLOG_FAST_LINE 1
#define ROVLOG_FAST_AVX2 1
#define ROVLOG_FAST_UNIT avx2
// The rest of the program is built for baseline x86-64 and calls the AVX2 kernel only
// when the processor has all of these.
#define ROVLOG_FAST_TARGET gnu::target("avx2,bmi,bmi2,fma,popcnt")
#include <immintrin.h>

#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__GNUC__)
#define ROVLOG_FAST_LINE 1
#define ROVLOG_FAST_UNIT neon
// Every aarch64 processor has NEON: the kernel is built as the rest of the program.
#define ROVLOG_FAST_TARGET gnu::hot
#define ROVLOG_FAST_NEON 1
// The kernel converts only doubles it has bounded (degrees below 1000, minutes below
// 60, their decimals below 10^4) to integers: SIMDe need not test their range.
#define SIMDE_FAST_CONVERSION_RANGE
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#ifndef _MM_FROUND_NO_EXC // the one name of the kernel's that SIMDe gives no alias
#define _MM_FROUND_NO_EXC SIMDE_MM_FROUND_NO_EXC
#endif

#elif defined(__wasm_simd128__) && defined(__clang__)
#define ROVLOG_FAST_LINE 1
#define ROVLOG_FAST_UNIT wasm
// The page's build asks for SIMD128 (-msimd128), which every browser it supports
// runs: the kernel is built as the rest of the program.
#define ROVLOG_FAST_TARGET gnu::hot
#define ROVLOG_FAST_WASM 1
// As on NEON: the kernel converts to integers only doubles it has bounded.
#define SIMDE_FAST_CONVERSION_RANGE
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#include <wasm_simd128.h>
#ifndef _MM_FROUND_NO_EXC
#define _MM_FROUND_NO_EXC SIMDE_MM_FROUND_NO_EXC
#endif
#endif
