#pragma once
// The small arithmetic of the fast path (fast_line_kernel.hpp), each piece valid only
// over a stated domain: here so that the tests check the very functions the fast path
// inlines, over the whole of each domain. Nothing else should include it.

#include "fast_line_simd.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

#ifdef ROVLOG_FAST_LINE

// Each unit's own versions, under one name for the code that uses them.
namespace rovlog::fast_arith {
inline namespace ROVLOG_FAST_UNIT {

// x % 100 for x below 2^50, by one multiplication: x / 100 is the high half of x
// times ceil(2^64 / 100), which exceeds 2^64 / 100 by 0.84 and so adds less than
// 0.84 * 2^-14 to a quotient whose fraction is at most 0.99.
// (SIMD128: WebAssembly has a 64-bit remainder, and no high half of a product,
// which 32-bit WebAssembly builds of a call.)
inline unsigned mod_100(std::uint64_t x) {
#ifdef ROVLOG_FAST_WASM
  return static_cast<unsigned>(x % 100);
#else
  const auto quotient =
      static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * 0x028F5C28F5C28F5Du) >> 64);
  return static_cast<unsigned>(x - quotient * 100);
#endif
}

// A constant vector as a value the compiler cannot see into. GCC rebuilds a broadcast
// constant at every use in the loop (three instructions: a move, a transfer and a
// broadcast), and turns a multiplication by a constant into shifts and additions;
// a kept constant is built once, before the loop, and read from a register or the
// stack by the instruction that uses it.
// On SSE4.2 each 16-byte half of SIMDe's 32-byte vectors is kept.
// On NEON SIMDe's vectors are structs, which no constraint names: there the constant
// is left to the compiler.
template <typename vector> [[ROVLOG_FAST_TARGET, gnu::always_inline]] inline vector kept(vector v) {
#ifdef ROVLOG_FAST_AVX2
  asm("" : "+x"(v));
#elif defined(ROVLOG_FAST_SSE42)
  if constexpr (sizeof(vector) == sizeof(simde__m256i)) {
    simde__m256i_private halves = simde__m256i_to_private(v);
    asm("" : "+x"(halves.m128i[0]), "+x"(halves.m128i[1]));
    return simde__m256i_from_private(halves);
  } else {
    asm("" : "+x"(v));
  }
#endif
  return v;
}

// One bit per byte of a 64-byte window, from compares of its two halves (each byte
// all ones or zero). For every byte. NEON has no movemask, which SIMDe builds of
// several instructions for each 16 bytes: there each byte keeps the bit of its place
// in its 8, and pairwise sums of the four registers at once gather them.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t window_bits(__m256i lo,
                                                                            __m256i hi) {
#ifdef ROVLOG_FAST_NEON
  const uint8x16_t place = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const auto part = [&](__m128i v) { return vandq_u8(simde__m128i_to_neon_u8(v), place); };
  const uint8x16_t low =
      vpaddq_u8(part(_mm256_castsi256_si128(lo)), part(_mm256_extracti128_si256(lo, 1)));
  const uint8x16_t high =
      vpaddq_u8(part(_mm256_castsi256_si128(hi)), part(_mm256_extracti128_si256(hi, 1)));
  const uint8x16_t quarters = vpaddq_u8(low, high);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quarters, quarters)), 0);
#else
  const auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo));
  const auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(hi));
  return l | (std::uint64_t{h} << 32);
#endif
}

// All ones in each byte that is a decimal digit. One signed compare: adding 70
// (mod 256) takes '0' to '9' to 118 to 127, the only bytes then above 117. For every
// byte.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i digit_bytes(__m256i v) {
  return _mm256_cmpgt_epi8(_mm256_add_epi8(v, kept(_mm256_set1_epi8(70))),
                           kept(_mm256_set1_epi8(117)));
}

#ifndef ROVLOG_FAST_AVX2
// The units of 16-byte vectors take the window in four loads of their own: SIMDe's
// 32-byte vectors live in memory, and the masks of four classes of byte come from
// the same four registers. They look for the line feed only after the fifth comma
// (first_feed_16).

// The window's bits: commas, points, minus signs and digits (digit_bytes' test),
// one bit per byte of the 64 at p. For every byte.
struct window_masks {
  std::uint64_t commas;
  std::uint64_t points;
  std::uint64_t minus;
  std::uint64_t digits;
};

#ifdef ROVLOG_FAST_NEON
// NEON has no movemask: each byte keeps the bit of its place in its 8, and three
// rounds of pairwise sums gather them, the last one two classes at once. (Written
// out for each of the four registers: GCC's -O2 keeps a loop over them, through
// the stack.)
struct window_bytes {
  uint8x16_t a, b, c, d;
};

// Each byte's bit of its place in its 8.
inline constexpr uint8x16_t byte_places = {1, 2, 4, 8, 16, 32, 64, 128,
                                           1, 2, 4, 8, 16, 32, 64, 128};

// Four bytes of bits for each 16 of the window, from the compares of its four parts.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint8x16_t
quarter_bits(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d, uint8x16_t place) {
  return vpaddq_u8(vpaddq_u8(vandq_u8(a, place), vandq_u8(b, place)),
                   vpaddq_u8(vandq_u8(c, place), vandq_u8(d, place)));
}

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint8x16_t equal_bits(const window_bytes& w,
                                                                        char c, uint8x16_t place) {
  const uint8x16_t want = vdupq_n_u8(static_cast<std::uint8_t>(c));
  return quarter_bits(vceqq_u8(w.a, want), vceqq_u8(w.b, want), vceqq_u8(w.c, want),
                      vceqq_u8(w.d, want), place);
}

// digit_bytes' test: adding 70 takes '0' to '9' to 118 to 127, the only bytes then
// above 117 as signed bytes.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint8x16_t digit_test(uint8x16_t v) {
  return vcgtq_s8(vreinterpretq_s8_u8(vaddq_u8(v, vdupq_n_u8(70))), vdupq_n_s8(117));
}

// place: byte_places, which the fast path's loop builds once.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline window_masks
classify_window(const char* p, uint8x16_t place = byte_places) {
  const auto* u = reinterpret_cast<const std::uint8_t*>(p);
  const window_bytes w{vld1q_u8(u), vld1q_u8(u + 16), vld1q_u8(u + 32), vld1q_u8(u + 48)};
  const uint8x16_t digits =
      quarter_bits(digit_test(w.a), digit_test(w.b), digit_test(w.c), digit_test(w.d), place);
  const uint64x2_t commas_points =
      vreinterpretq_u64_u8(vpaddq_u8(equal_bits(w, ',', place), equal_bits(w, '.', place)));
  const uint64x2_t minus_digits =
      vreinterpretq_u64_u8(vpaddq_u8(equal_bits(w, '-', place), digits));
  return {vgetq_lane_u64(commas_points, 0), vgetq_lane_u64(commas_points, 1),
          vgetq_lane_u64(minus_digits, 0), vgetq_lane_u64(minus_digits, 1)};
}

// The place of the first line feed in the 16 bytes at p, 16 for none: four bits a
// byte from the compare by a narrowing shift, NEON's usual stand-in for movemask.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline unsigned first_feed_16(const char* p) {
  const uint8x16_t feeds =
      vceqq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)), vdupq_n_u8('\n'));
  const std::uint64_t nibbles =
      vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(feeds), 4)), 0);
  return static_cast<unsigned>(std::countr_zero(nibbles)) >> 2;
}
#else
// A bit for each of 16 bytes, its top bit: SSE2's movemask; SIMD128's bitmask, which
// SIMDe builds byte by byte.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline unsigned byte_bits(__m128i v) {
#ifdef ROVLOG_FAST_WASM
  return static_cast<unsigned>(wasm_i8x16_bitmask(simde__m128i_to_wasm_v128(v)));
#else
  return static_cast<unsigned>(_mm_movemask_epi8(v));
#endif
}

// One movemask for each 16 bytes of a class.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t quarter_bits(__m128i a, __m128i b,
                                                                             __m128i c, __m128i d) {
  return std::uint64_t{byte_bits(a)} | std::uint64_t{byte_bits(b)} << 16 |
         std::uint64_t{byte_bits(c)} << 32 | std::uint64_t{byte_bits(d)} << 48;
}

struct window_bytes {
  __m128i a, b, c, d;
};

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t equal_bits(const window_bytes& w,
                                                                           char c) {
  const __m128i want = _mm_set1_epi8(c);
  return quarter_bits(_mm_cmpeq_epi8(w.a, want), _mm_cmpeq_epi8(w.b, want),
                      _mm_cmpeq_epi8(w.c, want), _mm_cmpeq_epi8(w.d, want));
}

// digit_bytes' test, in 16 bytes.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i digit_test(__m128i v) {
  return _mm_cmpgt_epi8(_mm_add_epi8(v, _mm_set1_epi8(70)), _mm_set1_epi8(117));
}

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline window_masks classify_window(const char* p) {
  window_bytes w;
  std::memcpy(&w.a, p, sizeof w.a);
  std::memcpy(&w.b, p + 16, sizeof w.b);
  std::memcpy(&w.c, p + 32, sizeof w.c);
  std::memcpy(&w.d, p + 48, sizeof w.d);
  return {equal_bits(w, ','), equal_bits(w, '.'), equal_bits(w, '-'),
          quarter_bits(digit_test(w.a), digit_test(w.b), digit_test(w.c), digit_test(w.d))};
}

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline unsigned first_feed_16(const char* p) {
  __m128i bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const unsigned feeds = byte_bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return static_cast<unsigned>(__builtin_ctz(feeds | 0x10000u));
}
#endif
#endif

// A number with the sign of value * p - m, exactly, and zero only where that is zero,
// for value * p within a factor of 2 of m (value nearest m / p) and all three below
// 2^53: fma(value, p, -m), rounded once. SIMD128 has no fma, and WebAssembly builds
// std::fma of a long call: there the product is made exact as hi + lo (Dekker's, by
// Veltkamp's splits, which no fused multiply may shorten), hi - m is exact (within a
// factor of 2), and their rounded sum has the exact sum's sign.
inline double product_less(double value, double p, std::uint64_t m) {
#ifdef ROVLOG_FAST_WASM
#pragma clang fp contract(off)
  const auto split = [](double x, double& high, double& low) {
    const double c = 134217729.0 * x; // 2^27 + 1
    high = c - (c - x);
    low = x - high;
  };
  double v_high, v_low, p_high, p_low;
  split(value, v_high, v_low);
  split(p, p_high, p_low);
  const double hi = value * p;
  const double lo = ((v_high * p_high - hi) + v_high * p_low + v_low * p_high) + v_low * p_low;
  return (hi - static_cast<double>(m)) + lo;
#else
  return std::fma(value, p, -static_cast<double>(m));
#endif
}

// x / 100 in each 16-bit lane, for x below 10^4: (x * 5243) >> 19, the high half of
// the product (below 2^32) shifted by 3.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i divide_by_100(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, kept(_mm256_set1_epi16(5243))), 3);
}

// x / 10 in each 16-bit lane, for x below 100: (x * 103) >> 10, the product below
// 2^16.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i divide_by_10(__m256i x) {
  return _mm256_srli_epi16(_mm256_mullo_epi16(x, kept(_mm256_set1_epi16(103))), 10);
}

#ifdef ROVLOG_FAST_SSE42
// SSE4.2's own forms, in the 16-bit lanes of 16 bytes, by the same multiplications:
// its kernel's positions take both fields in one register.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i divide_by_100(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);
}
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i divide_by_10(__m128i x) {
  return _mm_srli_epi16(_mm_mullo_epi16(x, _mm_set1_epi16(103)), 10);
}
#endif

#ifdef ROVLOG_FAST_WASM
// SIMD128's own forms, as NEON's below (one vector type holds every lane shape: the
// lanes are in the names).
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline v128_t divide_by_100_u32(v128_t x) {
  return wasm_u32x4_shr(wasm_i32x4_mul(x, wasm_i32x4_splat(5243)), 19);
}
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline v128_t divide_by_10_u16(v128_t x) {
  return wasm_u16x8_shr(wasm_i16x8_mul(x, wasm_i16x8_splat(103)), 10);
}
#endif

#ifdef ROVLOG_FAST_NEON
// NEON's own forms, in the lanes its kernel's positions use (x / 100 in 32-bit
// lanes, x / 10 in 16-bit ones): x / 100 as (x * 5243) >> 19 for x below 10^4,
// x / 10 as (x * 103) >> 10 for x below 100.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint32x4_t divide_by_100(uint32x4_t x) {
  return vshrq_n_u32(vmulq_n_u32(x, 5243), 19);
}
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint16x8_t divide_by_10(uint16x8_t x) {
  return vshrq_n_u16(vmulq_n_u16(x, 103), 10);
}
#endif

// Each lane rounded to the nearest integer, ties to even. (SIMDe's _mm_round_pd
// rounds ties away from zero on NEON: 0.03125 minutes would print as 0.0313; on
// SIMD128 it rounds lane by lane, where f64x2.nearest is one instruction.)
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128d round_to_even(__m128d x) {
#if defined(ROVLOG_FAST_NEON)
  return simde__m128d_from_neon_f64(vrndnq_f64(simde__m128d_to_neon_f64(x)));
#elif defined(ROVLOG_FAST_WASM)
  return simde__m128d_from_wasm_v128(wasm_f64x2_nearest(simde__m128d_to_wasm_v128(x)));
#else
  return _mm_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
#endif
}

// x / 10^4 rounded down in each lane, for x an integer below 2^20, without a
// division: x times the double nearest 10^-4, rounded down. That double lies just
// above 10^-4, so a multiple of 10^4 gives at least its quotient, and for any other
// x the product lies within 10^-13 of x / 10^4, which lies at least 10^-4 below the
// next integer.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128d whole_ten_thousands(__m128d x) {
#ifdef ROVLOG_FAST_WASM
  return simde__m128d_from_wasm_v128(
      wasm_f64x2_floor(wasm_f64x2_mul(simde__m128d_to_wasm_v128(x), wasm_f64x2_splat(1e-4))));
#else
  return _mm_round_pd(_mm_mul_pd(x, _mm_set1_pd(1e-4)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
#endif
}

// shown_degrees (rov_log_record.hpp) of each lane, for magnitudes below 2^52: the
// whole degrees and the minutes' float as split_deg_min splits them, its
// ten-thousandths rounded as round_minutes rounds them (to even: the float times
// 10^4 is exact), and the sign of the value for values greater than zero, else minus.
// For a watch that asks; put_positions' first steps, which it cannot share, as the
// record may be written by the general writer.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128d shown_degrees(__m128d x) {
#ifdef ROVLOG_FAST_WASM
  const v128_t value = simde__m128d_to_wasm_v128(x);
  const v128_t magnitude = wasm_f64x2_abs(value);
  const v128_t degrees = wasm_f64x2_trunc(magnitude);
  const v128_t minutes = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_mul(wasm_f64x2_sub(magnitude, degrees), wasm_f64x2_splat(60.0)));
  const v128_t scaled = wasm_f64x2_nearest(
      wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(minutes), wasm_f64x2_splat(1e4)));
  const v128_t shown = wasm_f64x2_add(degrees, wasm_f64x2_div(scaled, wasm_f64x2_splat(600000.0)));
  return simde__m128d_from_wasm_v128(wasm_v128_bitselect(
      shown, wasm_f64x2_neg(shown), wasm_f64x2_gt(value, wasm_f64x2_splat(0.0))));
#else
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
  const __m128d degrees = _mm_round_pd(magnitude, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m128 minutes =
      _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(magnitude, degrees), _mm_set1_pd(60.0)));
  const __m128d scaled = round_to_even(_mm_mul_pd(_mm_cvtps_pd(minutes), _mm_set1_pd(1e4)));
  const __m128d shown = _mm_add_pd(degrees, _mm_div_pd(scaled, _mm_set1_pd(600000.0)));
  const __m128d minus = _mm_andnot_pd(_mm_cmpgt_pd(x, _mm_setzero_pd()), _mm_set1_pd(-0.0));
  return _mm_xor_pd(shown, minus);
#endif
}

} // namespace ROVLOG_FAST_UNIT
} // namespace rovlog::fast_arith

#endif
