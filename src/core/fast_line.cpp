// Which of the fast path's kernels runs: on x86-64 the best the processor has (AVX2,
// else SSE4.2, else none: the general path), on aarch64 NEON, which every such
// processor has, in the browser page (WebAssembly) SIMD128. A build that defines
// ROVLOG_FAST_SSE42 (a test program's) takes the SSE4.2 kernel on any x86-64
// processor that has it, so that its tests run where AVX2 is present too.
//
// The processor's features are read on every call, not kept: they are a load and a
// test each (the C runtime has read them once, at the start), and a call converts a
// run of lines.

#include "fast_line.hpp"

#include "fast_line_units.hpp"

namespace rovlog {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

bool has_sse42() {
  __builtin_cpu_init(); // may run before the constructors that would call it
  return __builtin_cpu_supports("sse4.2");
}

bool has_avx2() {
#ifdef ROVLOG_FAST_SSE42
  return false;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma") &&
         __builtin_cpu_supports("popcnt");
#endif
}

} // namespace

bool fast_line_supported() {
  return has_avx2() || has_sse42();
}

const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines) {
  if (has_avx2()) return fast_units::avx2::convert_fast_lines(p, end, rec, out, lines);
  return fast_units::sse42::convert_fast_lines(p, end, rec, out, lines);
}

const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base) {
  if (has_avx2())
    return fast_units::avx2::convert_fast_lines(p, end, rec, out, lines, values, base);
  return fast_units::sse42::convert_fast_lines(p, end, rec, out, lines, values, base);
}

#elif (defined(__aarch64__) && defined(__ARM_NEON) && defined(__GNUC__)) ||                        \
    (defined(__wasm_simd128__) && defined(__clang__))

#ifdef __aarch64__
namespace kernel = fast_units::neon;
#else
// SIMD128 is the build's choice (-msimd128), not the processor's: a browser without
// it does not load the page's core at all.
namespace kernel = fast_units::wasm;
#endif

bool fast_line_supported() {
  return true;
}

const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines) {
  return kernel::convert_fast_lines(p, end, rec, out, lines);
}

const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base) {
  return kernel::convert_fast_lines(p, end, rec, out, lines, values, base);
}

#else

bool fast_line_supported() {
  return false;
}

const char* convert_fast_lines(const char* p, const char*, fix_record&, out_buffer&,
                               std::uint64_t&) {
  return p;
}

const char* convert_fast_lines(const char* p, const char*, fix_record&, out_buffer&, std::uint64_t&,
                               line_values*, const char*) {
  return p;
}

#endif

} // namespace rovlog
