#pragma once
// The fast path's kernel: the lines of the common shape, scanned and written with
// the vector unit side by side, giving the very bytes and reals of the general
// scanner and writer. Written once, in x86's AVX2 intrinsics, and built once for each
// unit by a translation unit of its own (fast_line_avx2.cpp, fast_line_sse42.cpp,
// fast_line_neon.cpp), which fast_line_simd.hpp sets up: native on x86 with AVX2,
// through SIMDe elsewhere.
//
// A common line: a fix number and four reals, each an optional '-' and then digits
// with at most one point (at least one digit; at most 15 in a real; no point in the
// fix number), separated by single commas, the fifth comma within the first
// fast_line_window (64) bytes, the line starting at least fast_line_reach (80)
// bytes before the end of the block's lines. What follows the fifth comma (the
// distance and anything after it) is not looked at, only searched for the line
// feed.
//
// Declined, left with the record untouched and nothing written, for the general
// path: any byte before the fifth comma but digits, points, commas and '-' (so white
// space, '+' and exponents), a '-' inside a field, a field without a digit, two
// points in a field or one in the fix number, 16 digits or more in a real, fewer
// than five commas in the window, a line nearer than the reach to the end. Taken,
// but written by the general writer from the stored reals: a latitude or longitude
// of magnitude 1000 or more, and an easting or northing whose text does not give
// its "%.2f" (no integral digit, a leading zero before another digit, 14 or 15
// integral digits with at most two decimals, or a rounding that carries into the
// integral digits).
//
// Each line: 1. classify the 64 bytes of the window into bit masks (commas, points,
// minus signs, digits) and check the shape with them; 2. find each real's start,
// length and point, the four side by side in 64-bit lanes; 3. gather each real's
// digits and sum them (two_mantissas); 4. latitude and longitude as doubles, the
// quotient of the digits by a power of ten; 5. their fields (put_positions); 6. the
// easting and northing with two decimals from their text (put_text_hundredths); 7.
// the record around them, composed as the general writer composes it
// (compose_rov_log_record), its fixed text and the widths and letters of the
// position layouts taken from rov_log_record.hpp. The loop overlaps the scan of one
// line with the record of the line before it.
//
// The tricks, each with the domain it holds over and the test that pins it. The
// differential tests (Differential.*) also compare random lines of the common shape
// with the C library's strtod and printf, and catch most faults here, but only
// these named tests say which trick failed. (TakesCommonLinesAs... stands for
// TakesCommonLinesAsTheGeneralScan.) Every test runs on each kernel: AVX2 and, as
// sse42.*, SSE4.2 on x86-64, NEON on aarch64. Where a unit has a form of its own,
// the unit is named; the tests of the arithmetic call each unit's own form.
// SIMD128 (the browser page's kernel) takes SSE4.2's scalar and 16-byte steps, with
// its own forms where named; no unit test runs on it: the page's tests (tests/web)
// compare its logs with the command line's (fixes-100k.txt, generated lines, meets
// the exact halves and the ties of the minutes), and a fault in its round_to_even
// or its exact halves fails "fixes-100k.txt: the download is the command line's
// log".
//
//   trick (where)                                  holds for         pinned by
//   ---------------------------------------------  ----------------  ---------------------------
//   digit test: byte + 70 (mod 256) > 117 as a     every byte        FastLineArithmetic.
//     signed byte (digit_bytes; SSE4.2, NEON:                          DigitTest
//     digit_test)
//   a bit per byte of 64: AVX2 movemask of 32      every byte        FastLineArithmetic.
//     (window_bits); SSE4.2 four of 16 (SIMD128:                       DigitTest (each class
//     bitmask, byte_bits); NEON each byte's bit,                       on SSE4.2 and NEON)
//     pairwise summed (classify_window)
//   five commas, one test: four clearings of the   any mask          FastLine.
//     lowest bit leave none of fewer than five                         LeavesOtherLinesUntouched
//   shape by carries: a field's start plus its     a 64-byte window  FastLine.
//     run of signs and points ends at a digit;                         LeavesOtherLinesUntouched
//     the run after a point ends at a comma
//   a point's place: AVX2 from the exponent of     fields of up to   FastLine.
//     its one bit as a float (cvtepi32_ps);        16 bytes            TakesCommonLinesAs...
//     SSE4.2, NEON ctz of the points from the
//     real's start, bit 63 for none (real_lanes)
//   digits right-aligned in 16 byte lanes, the     1 to 16 bytes,    FastLine.
//     point squeezed out (gather)                  at most 1 point     TakesCommonLinesAs...
//   mantissas by multiply-add of pairs, fours      up to 15 digits   FastLine.
//     and eights (two_mantissas; NEON: widening    (sums < 2^31)       TakesCommonLinesAs...
//     multiplications and pairwise sums; SSE4.2:
//     two reals' fours in one register; SIMD128:
//     swizzle and dot products)
//   integer to double: the bits of 2^52 or'd with  integers below    FastLine.
//     the integer, less 2^52 (NEON: its own        2^52 (10^15 is)     TakesCommonLinesAs...
//     conversion)
//   the reals as the quotient by an exact power    10^0 to 10^15     FastLine.
//     of ten, negative for '-' (signed_pow10)                          TakesCommonLinesAs...
//   hundredths from the text: the digits scaled,   <= 13 integral    FastLine.
//     or rounded in integers with fma settling     digits if <= 2      TakesCommonLinesAs...
//     exact halves (put_text_hundredths)           decimals; else any  (easting lines)
//   exact halves' side without fma: the product    value * p near m, FastLine.
//     as hi + lo (Dekker), hi - m exact (SIMD128   all below 2^53      TakesCommonLinesAs...
//     only: product_less)                                              (on SIMD128: tests/web)
//   the positions as shown, both at once, for a    magnitudes below  FastLineConvert.
//     watch that asks (shown_degrees)              2^52                GivesTheGeneralScans-
//                                                                      ValuesToAWatch
//   x % 100 by one multiplication (mod_100;        x below 2^50      FastLineArithmetic.Mod100
//     SIMD128: the remainder)
//   the minutes' four decimals: the float times    every float       FastLine.
//     10^4, exact as a double, rounded to even                         TakesCommonLinesAs...
//     (round_to_even; NEON's own, as SIMDe's                           FastLineArithmetic.
//     rounds ties away; SIMD128's nearest)                             RoundToEven
//   whole minutes: x times the double nearest      integers below    FastLineArithmetic.
//     10^-4, rounded down (whole_ten_thousands)    2^20                WholeMinutes
//   x / 100 as (x * 5243) >> 19 in 16-bit lanes    x below 10^4      FastLineArithmetic.
//     (divide_by_100; NEON, SIMD128: in 32-bit                         DivideBy100
//     lanes; SSE4.2: in 16 bytes)
//   x / 10 as (x * 103) >> 10 in 16-bit lanes      x below 100       FastLineArithmetic.
//     (divide_by_10; SSE4.2: in 16 bytes)                              DivideBy10
//   position fields by one of 2 x 8 byte           magnitudes below  FastLine.
//     shuffles, chosen by the digits of the        1000                WritesTheGeneral-
//     degrees and minutes (position_layouts;                           WritersRecord
//     NEON, SSE4.2, SIMD128: one field at a time
//     after the numbers, the letter from a table)
//   the next line feed: AVX2 without a branch,     a feed within     FastLine.
//     countr_zero giving 64 or 16 where there is   the reach; else     LeavesLinesNearTheEnd;
//     none; SSE4.2, NEON in the 16 bytes after     memchr              FastLineArithmetic.
//     the fifth comma (first_feed_16; NEON: four                       DigitTest
//     bits a byte by a narrowing shift)                                (first_feed_16)
//   constants built once, before the loop (kept,   speed only        bench/run's counts
//     SSE4.2 on each half of SIMDe's 32 bytes;
//     NEON's and SSE4.2's own: held)
//
// The arithmetic helpers live in fast_line_arith.hpp, where the tests reach them.

#include "fast_line.hpp"
#include "fast_line_units.hpp"
#include "number_text.hpp"
#include "pow10.hpp"
#include "rov_log_record.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// After every other header: see fast_line_simd.hpp.
#include "fast_line_arith.hpp"

#ifndef ROVLOG_FAST_LINE
#error "no vector unit for the fast path in this build"
#endif

namespace rovlog::fast_units::ROVLOG_FAST_UNIT {

using fast_arith::digit_bytes;
using fast_arith::divide_by_10;
using fast_arith::divide_by_100;
using fast_arith::kept;
using fast_arith::mod_100;
using fast_arith::round_to_even;
using fast_arith::whole_ten_thousands;
using fast_arith::window_bits;

namespace {

// Latitude and longitude lie side by side: one vector store sets them both.
static_assert(offsetof(fix_record, lon) == offsetof(fix_record, lat) + 8);

struct alignas(16) byte_shuffle {
  std::int8_t lane[16];
};

// gather[17 * length + point]: for a number of 1 to 16 bytes (after its sign),
// digits and at most one point at byte `point` (== length: none), the byte shuffle
// that takes its digits from the 16 bytes that start at the number to the last lanes
// of a register, skipping the point; the lanes before them get index -128, which
// gives zero.
constexpr auto gather = [] {
  std::array<byte_shuffle, std::size_t{17} * 17> table{};
  for (int length = 0; length < 17; ++length)
    for (int point = 0; point <= length; ++point) {
      const int digit_count = length - (point < length ? 1 : 0);
      byte_shuffle& shuffle =
          table[static_cast<std::size_t>(length) * 17 + static_cast<std::size_t>(point)];
      for (int i = 0; i < 16; ++i) {
        const int k = i - (16 - digit_count); // the digit that lane i takes
        shuffle.lane[i] = static_cast<std::int8_t>(k < 0 ? -128 : k + (k >= point ? 1 : 0));
      }
    }
  return table;
}();

// 10^k at k and -10^k at 16 + k, all exact: dividing by the negative power gives the
// negated quotient exactly, as rounding to nearest is symmetric (and -0 for 0).
constexpr double signed_pow10[32] = {1e0,  1e1,  1e2,   1e3,   1e4,   1e5,   1e6,   1e7,
                                     1e8,  1e9,  1e10,  1e11,  1e12,  1e13,  1e14,  1e15,
                                     -1e0, -1e1, -1e2,  -1e3,  -1e4,  -1e5,  -1e6,  -1e7,
                                     -1e8, -1e9, -1e10, -1e11, -1e12, -1e13, -1e14, -1e15};

// One bit per byte of the 64-byte window: set where the byte equals that of want
// (32 equal bytes).
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t bytes_equal(__m256i lo, __m256i hi,
                                                                            __m256i want) {
  return window_bits(_mm256_cmpeq_epi8(lo, want), _mm256_cmpeq_epi8(hi, want));
}

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i load_pair(const void* low,
                                                                    const void* high) {
  __m128i l;
  __m128i h;
  std::memcpy(&l, low, sizeof l);
  std::memcpy(&h, high, sizeof h);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

// The constants the scan uses after its first tests, which the loop does not run
// for every line: GCC would build them again on every line (kept does not move them
// out of the loop), so the loop builds them once and hands them to each scan.
struct scan_constants {
  __m256i zero;         // '0'
  __m256i pair_weights; // 10 and 1, bytes: two digits into a 16-bit lane
  __m256i four_weights; // 100 and 1, 16-bit: two pairs into a 32-bit lane
  __m256i half_weights; // 10^4 and 1, 16-bit: two fours into a 32-bit lane
  __m256i high_weight;  // 10^8, 32-bit: the first eight digits' weight
  __m256i line_feed;    // '\n'
  __m128i exponent52;   // the bits of 2^52
#ifdef ROVLOG_FAST_NEON
  // NEON's own two_mantissas' weights (below): GCC builds each again on every line
  // unless it cannot see into them.
  uint8x16_t tens;          // 10 and 1, bytes
  uint8x16_t hundreds;      // 100 and 1, bytes
  uint16x8_t ten_thousands; // 10^4 and 1, 16-bit
  uint32x2_t high;          // 10^8
  uint8x16_t places;        // fast_arith::byte_places
#elif defined(ROVLOG_FAST_SSE42)
  // SSE4.2's own two_mantissas' weights and '0' (below), in 16 bytes: SIMDe's
  // 32-byte constants are built again on every line.
  __m128i zeros;    // '0'
  __m128i tens;     // 10 and 1, bytes
  __m128i hundreds; // 100 and 1, 16-bit
  __m128i halves;   // 10^4 and 1, 16-bit
  __m128i high;     // 10^8, 32-bit
#endif
};

#ifdef ROVLOG_FAST_NEON
// A NEON constant the compiler cannot see into, as kept is on x86.
template <typename vector> [[gnu::always_inline]] inline vector held(vector v) {
  asm("" : "+w"(v));
  return v;
}
#elif defined(ROVLOG_FAST_SSE42)
// A 16-byte constant the compiler cannot see into, as kept is for AVX2's.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i held(__m128i v) {
  asm("" : "+x"(v));
  return v;
}
#endif

[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline scan_constants make_scan_constants() {
  return {
      kept(_mm256_set1_epi8('0')),
      kept(_mm256_set1_epi16(0x010A)),
      kept(_mm256_set1_epi32(0x00010064)),
      kept(_mm256_set1_epi32(0x00012710)),
      kept(_mm256_set1_epi64x(100000000)),
      kept(_mm256_set1_epi8('\n')),
      kept(_mm_set1_epi64x(0x4330000000000000)),
#ifdef ROVLOG_FAST_NEON
      held(uint8x16_t{10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1}),
      held(uint8x16_t{100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1, 100, 1}),
      held(uint16x8_t{10000, 1, 10000, 1, 10000, 1, 10000, 1}),
      held(vdup_n_u32(100000000)),
      held(fast_arith::byte_places),
#elif defined(ROVLOG_FAST_SSE42)
      held(_mm_set1_epi8('0')),
      held(_mm_set1_epi16(0x010A)),
      held(_mm_set1_epi32(0x00010064)),
      held(_mm_set1_epi32(0x00012710)),
      held(_mm_set1_epi64x(100000000)),
#endif
  };
}

// The values of two plain decimals of 1 to 15 digits, one per 128-bit half: their
// bytes (16 from the start of each) and the gather shuffles for them. Exact, as every
// partial sum stays below 2^31 and 15 digits below 10^15. The lanes of one half, for
// digits a b c ... o (at most 15, so the first lane is always 0):
//
//   values  8-bit   [ 0 .. 0 a b c ... o ]     right-aligned, point squeezed out
//   pairs  16-bit   [ p0 p1 ... p7 ]            pj = 10 v[2j] + v[2j+1], below 100
//   fours  32-bit   [ f0 f1 f2 f3 ]             fj = 100 p[2j] + p[2j+1], below 10^4
//   packed 16-bit   [ f0 f1 f2 f3 f0 f1 f2 f3 ] (packus of fours with themselves)
//   eights 32-bit   [ e0 e1 e0 e1 ]             e0 = 10^4 f0 + f1, e1 = 10^4 f2 + f3
//   result 64-bit   [ 10^8 e0 + e1, the same ]  (mul_epu32 takes each 64-bit lane's
//                                                low half, e0; the shift gives e1)
//
// The 64-bit lane 0 of each half holds its value.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i
two_mantissas(__m256i text, __m256i shuffle, const scan_constants& k) {
  const __m256i values = _mm256_shuffle_epi8(_mm256_sub_epi8(text, k.zero), shuffle);
  const __m256i pairs = _mm256_maddubs_epi16(values, k.pair_weights);
  const __m256i fours = _mm256_madd_epi16(pairs, k.four_weights);
  const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), k.half_weights);
  return _mm256_add_epi64(_mm256_mul_epu32(eights, k.high_weight), _mm256_srli_epi64(eights, 32));
}

#ifdef ROVLOG_FAST_NEON
// The values of two plain decimals of 1 to 15 digits, as two_mantissas gives them,
// each from its 16 bytes and gather shuffle: SIMDe builds maddubs and madd of
// several NEON instructions each. Each step multiplies by the weights, widening where
// the products need it, and sums pairwise, the two decimals' lanes side by side; an
// index beyond 15 gives zero, as in x86's shuffle.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint64x2_t
two_mantissas(const char* a, const byte_shuffle& a_shuffle, const char* b,
              const byte_shuffle& b_shuffle, const scan_constants& k) {
  const auto values = [](const char* text, const byte_shuffle& shuffle) {
    return vqtbl1q_u8(
        vsubq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(text)), vdupq_n_u8('0')),
        vreinterpretq_u8_s8(vld1q_s8(shuffle.lane)));
  };
  // [8 pairs of a | 8 of b], each below 100; [4 fours of a | 4 of b], below 10^4;
  // [2 eights of a | 2 of b], below 10^8.
  const uint8x16_t pairs =
      vpaddq_u8(vmulq_u8(values(a, a_shuffle), k.tens), vmulq_u8(values(b, b_shuffle), k.tens));
  const uint16x8_t fours = vpaddq_u16(vmull_u8(vget_low_u8(pairs), vget_low_u8(k.hundreds)),
                                      vmull_high_u8(pairs, k.hundreds));
  const uint32x4_t eights =
      vpaddq_u32(vmull_u16(vget_low_u16(fours), vget_low_u16(k.ten_thousands)),
                 vmull_high_u16(fours, k.ten_thousands));
  return vmlal_u32(vmovl_u32(vget_low_u32(vuzp2q_u32(eights, eights))),
                   vget_low_u32(vuzp1q_u32(eights, eights)), k.high);
}
#elif defined(ROVLOG_FAST_SSE42)
// The fours of one plain decimal, 32-bit, as in two_mantissas' lanes above.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i
mantissa_fours(const char* text, const byte_shuffle& shuffle, const scan_constants& k) {
  __m128i bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  const __m128i values = _mm_shuffle_epi8(
      _mm_sub_epi8(bytes, k.zeros), _mm_load_si128(reinterpret_cast<const __m128i*>(shuffle.lane)));
  return _mm_madd_epi16(_mm_maddubs_epi16(values, k.tens), k.hundreds);
}

// The values of two plain decimals of 1 to 15 digits, as two_mantissas gives them,
// in 64-bit lanes 0 and 1, each from its 16 bytes and gather shuffle. In SSE4.2's own
// 16-byte steps: the fours of both decimals are packed into one register, so that
// the steps after that are taken once for the two (SIMDe's 32-byte form takes every
// step twice, on a half each).
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i
two_mantissas(const char* a, const byte_shuffle& a_shuffle, const char* b,
              const byte_shuffle& b_shuffle, const scan_constants& k) {
  // [e0 e1 of a | e0 e1 of b], as in the 32-byte form's lanes.
  const __m128i eights = _mm_madd_epi16(
      _mm_packus_epi32(mantissa_fours(a, a_shuffle, k), mantissa_fours(b, b_shuffle, k)), k.halves);
  return _mm_add_epi64(_mm_mul_epu32(eights, k.high), _mm_srli_epi64(eights, 32));
}
#endif

#ifdef ROVLOG_FAST_WASM
// The values of two plain decimals of 1 to 15 digits, as two_mantissas gives them,
// in SIMD128's own instructions: SIMDe builds shuffle_epi8, maddubs and madd lane by
// lane there. swizzle gives zero for an index beyond 15, as x86's shuffle for -128;
// the pairs are each 16-bit lane's low byte times 10 plus its high byte; dot
// products give the fours (100 and 1) and, the fours of both decimals narrowed into
// one register, the eights (10^4 and 1); the last step is in 64-bit lanes.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline v128_t
two_mantissas(const char* a, const byte_shuffle& a_shuffle, const char* b,
              const byte_shuffle& b_shuffle) {
  const auto fours = [](const char* text, const byte_shuffle& shuffle) {
    const v128_t values = wasm_i8x16_swizzle(
        wasm_i8x16_sub(wasm_v128_load(text), wasm_i8x16_splat('0')), wasm_v128_load(shuffle.lane));
    const v128_t pairs = wasm_i16x8_add(
        wasm_i16x8_mul(wasm_v128_and(values, wasm_i16x8_splat(0xFF)), wasm_i16x8_splat(10)),
        wasm_u16x8_shr(values, 8));
    return wasm_i32x4_dot_i16x8(pairs, wasm_i32x4_splat(0x00010064));
  };
  // [e0 e1 of a | e0 e1 of b], each below 10^8: the value is 10^8 e0 + e1.
  const v128_t eights =
      wasm_i32x4_dot_i16x8(wasm_u16x8_narrow_i32x4(fours(a, a_shuffle), fours(b, b_shuffle)),
                           wasm_i32x4_splat(0x00012710));
  return wasm_i64x2_add(wasm_i64x2_mul(wasm_v128_and(eights, wasm_i64x2_splat(0xFFFFFFFF)),
                                       wasm_i64x2_splat(100000000)),
                        wasm_u64x2_shr(eights, 32));
}
#endif

// "%.2f" of a real of the line written from its text: its sign (sign is 1 for a
// minus sign, else 0), its integral digits as written (at least one, and no leading
// zero before another), a point, and its hundredths from its digits m (below 10^15)
// and decimals, which are those of its double, the value. With up to two decimals
// they are m scaled, if it has at most 13 integral digits (the double then lies
// within 0.001 of the decimal, nearer than the halves beside it; with 14,
// 99999999999999.9 is the double 99999999999999.90625, so "%.2f" gives .91). With
// more decimals they are m rounded in integers, for any m: a decimal that is not a
// half of a hundredth lies at least 10^-decimals from one, farther than its double,
// which is within m * 2^-53 of it. For an exact half the double decides, and
// fma(value, 10^decimals, -m), rounded once, has the sign of its exact difference
// from the half (zero: a tie, to even).
// Returns nullptr for a real it does not serve, or whose rounding carries into the
// integral digits. Stores up to 16 bytes from out, plus the sign and hundredths.
// Built for the baseline, as the record's composition that calls it is (inlined
// into the fast path, it is compiled with the fast path's extensions). It must give
// format_hundredths' bytes, as FastLine.WritesTheGeneralWritersRecord checks.
[[gnu::always_inline]] inline char* put_text_hundredths(char* out, const char* text,
                                                        std::uint64_t integral,
                                                        std::uint64_t decimals, std::uint64_t sign,
                                                        std::uint64_t m) {
  if (integral == 0 || (text[0] == '0' && integral > 1)) return nullptr;
  std::uint64_t q;
  bool up = false;
  if (decimals <= 2) {
    if (m >= pow10_u64[13 + decimals]) return nullptr;
    q = m * pow10_u64[2 - decimals];
  } else {
    const std::uint64_t unit = pow10_u64[decimals - 2];
    q = m / unit;
    const std::uint64_t rest = m - q * unit;
    up = rest > unit / 2;
    if (rest == unit / 2) [[unlikely]] {
      const double value = static_cast<double>(m) / exact_pow10[decimals];
      const double above = fast_arith::product_less(value, exact_pow10[decimals], m);
      up = above > 0 || (above == 0 && (q & 1) != 0);
    }
    q += up;
  }
  const unsigned cents = mod_100(q); // q is below 10^15
  // Rounded up into the integral digits: one test, as `up` goes either way at random.
  if (up & (cents == 0)) return nullptr;
  *out = '-';
  out += sign;
  std::memcpy(out, text, 16);
  out += integral;
  out[0] = '.';
  put_pair(out + 1, cents);
  return out + 3;
}

// A position field from the bytes [d3 d2 d1 d0 | 0 0 m1 m0 | f3 f2 f1 f0 | letter
// ' ' '.' position_separator]: whole degrees, whole minutes and four decimals as
// digits with leading zeros, then the other bytes of the field.
// position_layouts(field)[shape] takes from them what the record's field shows: the
// letter, the degrees right-aligned in the field's width with spaces, the separator,
// the minutes without padding, the point and the decimals. Bits of the shape: 1,
// degrees above 9; 2, above 99; 4, minutes above 9.
struct position_layout {
  byte_shuffle shuffle;
  int size;
};

constexpr std::array<position_layout, 8> position_layouts(const position_field& field) {
  std::array<position_layout, 8> table{};
  for (unsigned shape = 0; shape < 8; ++shape) {
    const int degrees = 1 + static_cast<int>((shape & 1) + (shape >> 1 & 1));
    const int minutes = 1 + static_cast<int>(shape >> 2 & 1);
    position_layout& l = table[shape];
    int n = 0;
    // A field longer than the 16 bytes of a shuffle stops the compilation here.
    const auto take = [&](int from) { l.shuffle.lane[n++] = static_cast<std::int8_t>(from); };
    take(12);
    for (int pad = field.degree_width - degrees; pad > 0; --pad) take(13);
    for (int i = 4 - degrees; i < 4; ++i) take(i);
    take(15);
    for (int i = 8 - minutes; i < 8; ++i) take(i);
    take(14);
    for (int i = 8; i < 12; ++i) take(i);
    l.size = n;
    while (n < 16) take(-128);
  }
  return table;
}

// The scan gives the latitude and longitude in this order, the low half and the high
// half of the vectors below.
static_assert(latitude_field.value == &fix_record::lat &&
              longitude_field.value == &fix_record::lon);
constexpr auto latitude_layouts = position_layouts(latitude_field);
constexpr auto longitude_layouts = position_layouts(longitude_field);

// Both position fields of a record, as put_positions shuffles them.
struct position_fields {
  __m128i lat;
  __m128i lon;
  int lat_size;
  int lon_size;
};

// The bytes after the digits in each half: a hemisphere letter, the space that pads
// the degrees, the point and the separator.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m256i letter_bytes(char lat, char lon) {
  return _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, lat, ' ', '.', position_separator, 0,
                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, lon, ' ', '.', position_separator);
}

// The units that write one field at a time take the letter and the bytes after it,
// [letter ' ' '.' separator], as a little-endian word from these: the positive
// letter only for values greater than zero, [negative, positive].
constexpr std::uint32_t letter_word(char letter) {
  return static_cast<std::uint8_t>(letter) | std::uint32_t{' '} << 8 | std::uint32_t{'.'} << 16 |
         std::uint32_t{static_cast<std::uint8_t>(position_separator)} << 24;
}
inline constexpr std::uint32_t lat_letters[2] = {letter_word(latitude_field.negative),
                                                 letter_word(latitude_field.positive)};
inline constexpr std::uint32_t lon_letters[2] = {letter_word(longitude_field.negative),
                                                 letter_word(longitude_field.positive)};

// Latitude and longitude (lat_lon) as the record's writer shows them, both at once,
// for magnitudes below 1000; false for others. It must give split_deg_min's whole
// degrees and minutes (the truncated magnitude, the float nearest (magnitude - whole)
// * 60) and their writers' bytes, as FastLine.WritesTheGeneralWritersRecord checks.
// A float times 10^4 is exact in a double, so rounding that to an integer, ties to
// even, gives the four decimals printf prints (`scaled`, below 600000 < 2^20);
// whole_ten_thousands of it gives the whole minutes, and the rest the decimals.
//
// The lanes, L standing for the latitude and G for the longitude, d for whole
// degrees (below 1000), m for whole minutes (below 60), f for the four decimals
// (below 10^4); a bar separates the 128-bit halves of a 256-bit register:
//
//   deg_min     32-bit  [ dL mL dG mG ]
//   fractions   32-bit  [ fL 0  fG 0  ]
//   numbers     32-bit  [ dL mL fL 0 | dG mG fG 0 ]
//   words       16-bit  [ dL mL fL 0 dL mL fL 0 | dG mG fG 0 dG mG fG 0 ]
//   upper       16-bit  words / 100, each below 100
//   pairs       16-bit  [ dL/100 dL%100 mL/100 mL%100 fL/100 fL%100 0 0 | the same of G ]
//   tens, ones  16-bit  the two digits of each pair
//   characters   8-bit  [ d3 d2 d1 d0 m3 m2 m1 m0 f3 f2 f1 f0 0 0 0 0 | the same of G ]
//   bytes        8-bit  [ d3 d2 d1 d0 0 0 m1 m0 f3 f2 f1 f0 letter ' ' '.' sep | ... ]
//
// where d3..d0 are the ASCII digits of d with leading zeros (d3 is always '0', as
// are m3 and m2), and the last four characters of each half are replaced by the
// letter and the bytes the layouts take between the numbers.
#if defined(ROVLOG_FAST_SSE42) || defined(ROVLOG_FAST_AVX2)
// The numbers of both position fields, as the general writer makes them, in 32-bit
// lanes: deg_min [dL mL dG mG] (whole degrees and whole minutes) and fractions
// [fL 0 fG 0] (the minutes' four decimals); false where a magnitude is 1000 or more.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool
position_numbers(__m128d lat_lon, __m128i& deg_min, __m128i& fractions) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), lat_lon);
  if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(1000.0))) != 3) return false;
  const __m128d degrees = _mm_round_pd(magnitude, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m128 minutes =
      _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(magnitude, degrees), _mm_set1_pd(60.0)));
  const __m128d scaled = round_to_even(_mm_mul_pd(_mm_cvtps_pd(minutes), _mm_set1_pd(10000.0)));
  const __m128d whole = whole_ten_thousands(scaled);
  const __m128d decimals = _mm_sub_pd(scaled, _mm_mul_pd(whole, _mm_set1_pd(10000.0)));

  deg_min = _mm_unpacklo_epi32(_mm_cvttpd_epi32(degrees), _mm_cvttpd_epi32(whole));
  fractions = _mm_unpacklo_epi32(_mm_cvttpd_epi32(decimals), _mm_setzero_si128());
  return true;
}
#endif

#ifdef ROVLOG_FAST_NEON
// The bytes of one field from its numbers, [d m f 0] in 32-bit lanes: the digits of
// each as the lanes of `characters` above (two digits of d / 100 and of d % 100,
// and so on), and the letter and the layouts' other bytes in the last four.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline uint8x16_t field_bytes(uint32x4_t numbers,
                                                                         std::uint32_t letters) {
  const uint32x4_t upper = divide_by_100(numbers);
  const uint32x4_t lower = vmlsq_n_u32(numbers, upper, 100);
  const uint16x8_t pairs = vreinterpretq_u16_u32(vorrq_u32(upper, vshlq_n_u32(lower, 16)));
  const uint16x8_t tens = divide_by_10(pairs);
  const uint16x8_t ones = vmlsq_n_u16(pairs, tens, 10);
  const uint8x16_t characters =
      vaddq_u8(vreinterpretq_u8_u16(vorrq_u16(tens, vshlq_n_u16(ones, 8))), vdupq_n_u8('0'));
  return vreinterpretq_u8_u32(vsetq_lane_u32(letters, vreinterpretq_u32_u8(characters), 3));
}

// put_positions in NEON's own instructions, one field at a time after the
// arithmetic: SIMDe builds the 32-byte steps, movemask and the blends of several
// instructions each. The same steps and values as the x86 form below.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool put_positions(position_fields& fields,
                                                                     __m128d lat_lon) {
  const float64x2_t value = simde__m128d_to_neon_f64(lat_lon);
  const float64x2_t magnitude = vabsq_f64(value);
  if (vminvq_u32(vreinterpretq_u32_u64(vcltq_f64(magnitude, vdupq_n_f64(1000.0)))) == 0)
    return false;
  const float64x2_t degrees = vrndq_f64(magnitude);
  const float32x2_t minutes = vcvt_f32_f64(vmulq_n_f64(vsubq_f64(magnitude, degrees), 60.0));
  const float64x2_t scaled = simde__m128d_to_neon_f64(
      round_to_even(simde__m128d_from_neon_f64(vmulq_n_f64(vcvt_f64_f32(minutes), 10000.0))));
  const float64x2_t whole =
      simde__m128d_to_neon_f64(whole_ten_thousands(simde__m128d_from_neon_f64(scaled)));
  const float64x2_t decimals = vsubq_f64(scaled, vmulq_n_f64(whole, 10000.0));
  // [dL dG], [mL mG], [fL fG], each below 2^20.
  const uint32x2_t d = vmovn_u64(vcvtq_u64_f64(degrees));
  const uint32x2_t m = vmovn_u64(vcvtq_u64_f64(whole));
  const uint32x2_t f = vmovn_u64(vcvtq_u64_f64(decimals));
  const uint32x2_t zero = vdup_n_u32(0);
  const uint32x4_t lat_numbers = vcombine_u32(vzip1_u32(d, m), vzip1_u32(f, zero));
  const uint32x4_t lon_numbers = vcombine_u32(vzip2_u32(d, m), vzip2_u32(f, zero));

  const uint8x16_t lat_bytes =
      field_bytes(lat_numbers, lat_letters[vgetq_lane_f64(value, 0) > 0 ? 1 : 0]);
  const uint8x16_t lon_bytes =
      field_bytes(lon_numbers, lon_letters[vgetq_lane_f64(value, 1) > 0 ? 1 : 0]);
  // The layouts, by the digits of the whole degrees and minutes, both at once: each
  // compare's all-ones lane inserted above the bits before it.
  const uint32x2_t shapes =
      vand_u32(vsli_n_u32(vsli_n_u32(vcgt_u32(d, vdup_n_u32(9)), vcgt_u32(d, vdup_n_u32(99)), 1),
                          vcgt_u32(m, vdup_n_u32(9)), 2),
               vdup_n_u32(7));
  const position_layout& lat = latitude_layouts[vget_lane_u32(shapes, 0)];
  const position_layout& lon = longitude_layouts[vget_lane_u32(shapes, 1)];
  const auto take = [](uint8x16_t bytes, const position_layout& layout) {
    return simde__m128i_from_neon_u8(
        vqtbl1q_u8(bytes, vreinterpretq_u8_s8(vld1q_s8(layout.shuffle.lane))));
  };
  fields = {take(lat_bytes, lat), take(lon_bytes, lon), lat.size, lon.size};
  return true;
}
#elif defined(ROVLOG_FAST_SSE42)
// The bytes of one field from the pairs of its numbers, [d/100 d%100 m/100 m%100
// f/100 f%100 0 0] in 16-bit lanes: the lanes of `characters` below, and the
// letter and the layouts' other bytes in the last four.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline __m128i field_bytes(__m128i pairs,
                                                                      std::uint32_t letters) {
  const __m128i tens = divide_by_10(pairs);
  const __m128i ones = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
  const __m128i characters =
      _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(ones, 8)), _mm_set1_epi8('0'));
  return _mm_insert_epi32(characters, static_cast<int>(letters), 3);
}

// put_positions in SSE4.2's own 16-byte steps: both fields' numbers in one register
// of 16-bit lanes, [dL mL fL 0 dG mG fG 0], where the 32-byte form holds each twice,
// and the letters from a table, as SIMDe builds the 32-byte steps of two 16-byte
// ones each and its permute, blends and movemask of several. The same steps and
// values as the form below.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool put_positions(position_fields& fields,
                                                                     __m128d lat_lon) {
  __m128i deg_min;
  __m128i fractions;
  if (!position_numbers(lat_lon, deg_min, fractions)) return false;
  const __m128i words = _mm_packus_epi32(_mm_unpacklo_epi64(deg_min, fractions),
                                         _mm_unpackhi_epi64(deg_min, fractions));
  const __m128i upper = divide_by_100(words);
  const __m128i lower = _mm_sub_epi16(words, _mm_mullo_epi16(upper, _mm_set1_epi16(100)));

  const auto positive =
      static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(lat_lon, _mm_setzero_pd())));
  const __m128i lat_bytes =
      field_bytes(_mm_unpacklo_epi16(upper, lower), lat_letters[positive & 1]);
  const __m128i lon_bytes =
      field_bytes(_mm_unpackhi_epi16(upper, lower), lon_letters[positive >> 1]);

  // The layouts, by the digits of the whole degrees and minutes: two bits a 16-bit
  // lane of `words` in the masks, so the latitude's degrees at bits 0 and 1 and its
  // minutes at 2, the longitude's at 8, 9 and 10.
  const auto above_9 =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(words, _mm_set1_epi16(9))));
  const auto above_99 =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(words, _mm_set1_epi16(99))));
  const std::uint32_t shapes = (above_9 & 0x505) | (above_99 & 0x202);
  const position_layout& lat = latitude_layouts[shapes & 7];
  const position_layout& lon = longitude_layouts[shapes >> 8];
  const auto* lat_shuffle = reinterpret_cast<const __m128i*>(lat.shuffle.lane);
  const auto* lon_shuffle = reinterpret_cast<const __m128i*>(lon.shuffle.lane);
  fields = {_mm_shuffle_epi8(lat_bytes, _mm_load_si128(lat_shuffle)),
            _mm_shuffle_epi8(lon_bytes, _mm_load_si128(lon_shuffle)), lat.size, lon.size};
  return true;
}
#elif defined(ROVLOG_FAST_WASM)
// The bytes of one field from its numbers, [d m f 0] in 32-bit lanes, as NEON's
// field_bytes gives them.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline v128_t field_bytes(v128_t numbers,
                                                                     std::uint32_t letters) {
  const v128_t upper = fast_arith::divide_by_100_u32(numbers);
  const v128_t lower = wasm_i32x4_sub(numbers, wasm_i32x4_mul(upper, wasm_i32x4_splat(100)));
  const v128_t pairs = wasm_v128_or(upper, wasm_i32x4_shl(lower, 16));
  const v128_t tens = fast_arith::divide_by_10_u16(pairs);
  const v128_t ones = wasm_i16x8_sub(pairs, wasm_i16x8_mul(tens, wasm_i16x8_splat(10)));
  const v128_t characters =
      wasm_i8x16_add(wasm_v128_or(tens, wasm_i16x8_shl(ones, 8)), wasm_i8x16_splat('0'));
  return wasm_i32x4_replace_lane(characters, 3, static_cast<std::int32_t>(letters));
}

// put_positions in SIMD128's own instructions, one field at a time after the
// arithmetic, as NEON's: SIMDe builds movemask, the shuffles and the conversions
// lane by lane there. The same steps and values as the x86 form below.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool put_positions(position_fields& fields,
                                                                     __m128d lat_lon) {
  const v128_t value = simde__m128d_to_wasm_v128(lat_lon);
  const v128_t magnitude = wasm_f64x2_abs(value);
  if (!wasm_i64x2_all_true(wasm_f64x2_lt(magnitude, wasm_f64x2_splat(1000.0)))) return false;
  const v128_t degrees = wasm_f64x2_trunc(magnitude);
  const v128_t minutes = wasm_f32x4_demote_f64x2_zero(
      wasm_f64x2_mul(wasm_f64x2_sub(magnitude, degrees), wasm_f64x2_splat(60.0)));
  const __m128d scaled = round_to_even(simde__m128d_from_wasm_v128(
      wasm_f64x2_mul(wasm_f64x2_promote_low_f32x4(minutes), wasm_f64x2_splat(10000.0))));
  const v128_t whole = simde__m128d_to_wasm_v128(whole_ten_thousands(scaled));
  const v128_t decimals = wasm_f64x2_sub(simde__m128d_to_wasm_v128(scaled),
                                         wasm_f64x2_mul(whole, wasm_f64x2_splat(10000.0)));
  // [dL dG 0 0], [mL mG 0 0], [fL fG 0 0], each below 2^20.
  const v128_t d = wasm_i32x4_trunc_sat_f64x2_zero(degrees);
  const v128_t m = wasm_i32x4_trunc_sat_f64x2_zero(whole);
  const v128_t f = wasm_i32x4_trunc_sat_f64x2_zero(decimals);
  const v128_t deg_min = wasm_i32x4_shuffle(d, m, 0, 4, 1, 5); // [dL mL dG mG]
  const v128_t lat_numbers = wasm_i32x4_shuffle(deg_min, f, 0, 1, 4, 6);
  const v128_t lon_numbers = wasm_i32x4_shuffle(deg_min, f, 2, 3, 5, 6);

  const v128_t lat_bytes =
      field_bytes(lat_numbers, lat_letters[wasm_f64x2_extract_lane(value, 0) > 0 ? 1 : 0]);
  const v128_t lon_bytes =
      field_bytes(lon_numbers, lon_letters[wasm_f64x2_extract_lane(value, 1) > 0 ? 1 : 0]);
  // The layouts, by the digits of the whole degrees and minutes: a bit a lane of
  // deg_min, [dL mL dG mG], above 9 and above 99.
  const auto above_9 =
      static_cast<unsigned>(wasm_i32x4_bitmask(wasm_u32x4_gt(deg_min, wasm_i32x4_splat(9))));
  const auto above_99 =
      static_cast<unsigned>(wasm_i32x4_bitmask(wasm_u32x4_gt(deg_min, wasm_i32x4_splat(99))));
  const unsigned lat_shape = (above_9 & 1) | (above_99 & 1) << 1 | (above_9 & 2) << 1;
  const unsigned lon_shape = (above_9 >> 2 & 1) | (above_99 >> 2 & 1) << 1 | (above_9 & 8) >> 1;
  const position_layout& lat = latitude_layouts[lat_shape];
  const position_layout& lon = longitude_layouts[lon_shape];
  const auto take = [](v128_t bytes, const position_layout& layout) {
    return simde__m128i_from_wasm_v128(
        wasm_i8x16_swizzle(bytes, wasm_v128_load(layout.shuffle.lane)));
  };
  fields = {take(lat_bytes, lat), take(lon_bytes, lon), lat.size, lon.size};
  return true;
}
#else
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool put_positions(position_fields& fields,
                                                                     __m128d lat_lon) {
  __m128i deg_min;
  __m128i fractions;
  if (!position_numbers(lat_lon, deg_min, fractions)) return false;
  const __m256i numbers =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(deg_min, fractions)),
                              _mm_unpackhi_epi64(deg_min, fractions), 1);
  const __m256i words = _mm256_packus_epi32(numbers, numbers);
  const __m256i upper = divide_by_100(words);
  const __m256i pairs = _mm256_unpacklo_epi16(
      upper, _mm256_sub_epi16(words, _mm256_mullo_epi16(upper, kept(_mm256_set1_epi16(100)))));
  const __m256i tens = divide_by_10(pairs);
  const __m256i ones =
      _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, kept(_mm256_set1_epi16(10))));
  const __m256i characters = _mm256_add_epi8(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)),
                                             kept(_mm256_set1_epi8('0')));

  // The letters: the positive one only for values greater than zero.
  const __m256i positive = _mm256_permute4x64_epi64(
      _mm256_castsi128_si256(_mm_castpd_si128(_mm_cmpgt_pd(lat_lon, _mm_setzero_pd()))), 0x50);
  const __m256i letters =
      _mm256_blendv_epi8(letter_bytes(latitude_field.negative, longitude_field.negative),
                         letter_bytes(latitude_field.positive, longitude_field.positive), positive);
  const __m256i bytes = _mm256_blend_epi32(characters, letters, 0x88);

  // The layouts, by the digits of the whole degrees and minutes: two bits a 16-bit
  // lane of `words` in the masks, so the latitude's degrees at bits 0 and 1 and its
  // minutes at 2, the longitude's at 16, 17 and 18.
  const auto above_9 = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpgt_epi16(words, kept(_mm256_set1_epi16(9)))));
  const auto above_99 = static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpgt_epi16(words, kept(_mm256_set1_epi16(99)))));
  const std::uint32_t shapes = (above_9 & 0x50005) | (above_99 & 0x20002);
  const position_layout& lat = latitude_layouts[shapes & 7];
  const position_layout& lon = longitude_layouts[shapes >> 16];
  const __m256i both = _mm256_shuffle_epi8(bytes, load_pair(lat.shuffle.lane, lon.shuffle.lane));
  fields = {_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1), lat.size, lon.size};
  return true;
}
#endif

// What the scan of a common line gives its record. integral, decimals and sign have
// a lane for each of the four reals, in the order of the line, and the scan stores
// each with one vector store.
struct fast_scan {
  alignas(32) std::uint64_t integral[4]; // digits before the point
  alignas(32) std::uint64_t decimals[4]; // and after it
  alignas(32) std::uint64_t sign[4];     // 1 where a minus sign opens the real, else 0
  __m128d lat_lon;                       // latitude and longitude
  std::uint64_t mantissa[2]; // of the eastings and northings: their digits, point left out
  const char* text[2];       // where their digits start, after the sign
  const char* next;          // where the next line starts
};
// The lane of the eastings; the northings' is the next.
constexpr std::size_t eastings_lane = 2;

// Each real after its sign: where it starts (after its sign), its length, its point
// (the lowest point from its start, if within it) and the digits before and after
// that point; at most 15 digits, else false. Stored in scan's lanes, with where its
// digits start, its gather shuffle, and latitude's and longitude's signed powers of
// ten (10^decimals, negated for a minus sign: 10^k at k, -10^k at 16 + k).
#ifdef ROVLOG_FAST_AVX2
// The four side by side in 64-bit lanes.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool
real_lanes(const char* p, const unsigned (&comma)[5], std::uint64_t signs, std::uint64_t marks,
           fast_scan& scan, const char* (&text)[4], const byte_shuffle* (&shuffle)[4],
           __m128d& powers) {
  const __m256i one = kept(_mm256_set1_epi64x(1));
  const __m256i after_comma =
      _mm256_add_epi64(_mm256_setr_epi64x(comma[0], comma[1], comma[2], comma[3]), one);
  const __m256i ends = _mm256_setr_epi64x(comma[1], comma[2], comma[3], comma[4]);
  const __m256i sign = _mm256_and_si256(
      _mm256_srlv_epi64(_mm256_set1_epi64x(static_cast<long long>(signs)), after_comma), one);
  const __m256i first = _mm256_add_epi64(after_comma, sign);
  const __m256i length = _mm256_sub_epi64(ends, first);
  const __m256i field = _mm256_sub_epi64(_mm256_sllv_epi64(one, length), one);
  const __m256i from_first =
      _mm256_srlv_epi64(_mm256_set1_epi64x(static_cast<long long>(marks)), first);
  const __m256i point_bit = _mm256_and_si256(
      _mm256_and_si256(from_first, _mm256_sub_epi64(_mm256_setzero_si256(), from_first)), field);
  // Where the point is, from the first digit: the exponent of its bit as a float,
  // exact for the 32-bit integer in the low half of the lane, which holds it in a
  // field of at most 16 bytes (a longer one is declined below).
  const __m256i point_at =
      _mm256_sub_epi64(_mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(point_bit)), 23),
                       kept(_mm256_set1_epi64x(127)));
  const __m256i no_point = _mm256_cmpeq_epi64(point_bit, _mm256_setzero_si256()); // all ones
  const __m256i digit_count = _mm256_sub_epi64(_mm256_sub_epi64(length, one), no_point);
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi64(digit_count, kept(_mm256_set1_epi64x(15)))) != 0)
    return false;
  const __m256i integral = _mm256_blendv_epi8(point_at, length, no_point);
  const __m256i decimals = _mm256_sub_epi64(digit_count, integral);
  // Latitude and longitude are divided by 10^decimals, negated for a minus sign:
  // 10^k at k, -10^k at 16 + k.
  powers = _mm_i64gather_pd(
      signed_pow10, _mm256_castsi256_si128(_mm256_add_epi64(decimals, _mm256_slli_epi64(sign, 4))),
      8);
  _mm256_store_si256(reinterpret_cast<__m256i*>(scan.integral), integral);
  _mm256_store_si256(reinterpret_cast<__m256i*>(scan.decimals), decimals);
  _mm256_store_si256(reinterpret_cast<__m256i*>(scan.sign), sign);
  // The gather shuffle of each real: gather[17 * length + integral], its byte offset
  // computed in the lanes.
  alignas(32) std::uint64_t starts_at[4];
  alignas(32) std::uint64_t shuffle_offset[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(starts_at), first);
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(shuffle_offset),
      _mm256_slli_epi64(
          _mm256_add_epi64(_mm256_add_epi64(_mm256_slli_epi64(length, 4), length), integral), 4));
  static_assert(sizeof(byte_shuffle) == 16);
#pragma GCC unroll 5
  for (int i = 0; i < 4; ++i) {
    text[i] = p + starts_at[i];
    shuffle[i] = reinterpret_cast<const byte_shuffle*>(
        reinterpret_cast<const char*>(gather.data()) + shuffle_offset[i]);
  }
  return true;
}
#else
// One after the other in scalar code: SSE4.2 has no variable shift of 64-bit lanes,
// and SIMDe builds those of AVX2 lane by lane on each unit (and its 32-byte vectors
// in memory), which costs more than the scalar steps.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool
real_lanes(const char* p, const unsigned (&comma)[5], std::uint64_t signs, std::uint64_t marks,
           fast_scan& scan, const char* (&text)[4], const byte_shuffle* (&shuffle)[4],
           __m128d& powers) {
  unsigned any_count = 0; // the digit counts or'd: above 15 if one is
  unsigned length[4];
#pragma GCC unroll 5
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned after_comma = comma[i] + 1;
    const auto sign = static_cast<unsigned>(signs >> after_comma & 1);
    const unsigned first = after_comma + sign;
    length[i] = comma[i + 1] - first;
    // The bit 63 beyond any field stands for no point (and spares ctz a zero).
    const auto point =
        static_cast<unsigned>(__builtin_ctzll((marks | std::uint64_t{1} << 63) >> first));
    const bool has_point = point < length[i];
    const unsigned integral = has_point ? point : length[i];
    const unsigned digit_count = length[i] - has_point;
    any_count |= digit_count;
    scan.integral[i] = integral;
    scan.decimals[i] = digit_count - integral;
    scan.sign[i] = sign;
    text[i] = p + first;
  }
  if (any_count > 15) return false;
#pragma GCC unroll 5
  for (std::size_t i = 0; i < 4; ++i)
    shuffle[i] = &gather[std::size_t{17} * length[i] + static_cast<std::size_t>(scan.integral[i])];
  const double* const lat_power = &signed_pow10[scan.decimals[0] + 16 * scan.sign[0]];
  const double* const lon_power = &signed_pow10[scan.decimals[1] + 16 * scan.sign[1]];
#ifdef ROVLOG_FAST_NEON
  powers = simde__m128d_from_neon_f64(vcombine_f64(vld1_f64(lat_power), vld1_f64(lon_power)));
#else
  powers = _mm_setr_pd(*lat_power, *lon_power);
#endif
  return true;
}
#endif

// The scan of the line at p: false, with nothing done, for a line it does not take.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool
scan_fast_line(const char* p, const char* end, fast_scan& scan,
               [[maybe_unused]] const scan_constants& k) {
  if (end - p < static_cast<std::ptrdiff_t>(fast_line_reach)) return false;
    // Classify the 64 bytes of the window at once: commas, points, minus signs and
    // digits, one bit per byte.
#ifdef ROVLOG_FAST_AVX2
  __m256i lo;
  __m256i hi;
  std::memcpy(&lo, p, sizeof lo);
  std::memcpy(&hi, p + 32, sizeof hi);
  const std::uint64_t commas = bytes_equal(lo, hi, kept(_mm256_set1_epi8(',')));
  const std::uint64_t points = bytes_equal(lo, hi, kept(_mm256_set1_epi8('.')));
  const std::uint64_t minus = bytes_equal(lo, hi, kept(_mm256_set1_epi8('-')));
  const std::uint64_t digit_mask = window_bits(digit_bytes(lo), digit_bytes(hi));
#else
#ifdef ROVLOG_FAST_NEON
  const fast_arith::window_masks window = fast_arith::classify_window(p, k.places);
#else
  const fast_arith::window_masks window = fast_arith::classify_window(p);
#endif
  const std::uint64_t commas = window.commas;
  const std::uint64_t points = window.points;
  const std::uint64_t minus = window.minus;
  const std::uint64_t digit_mask = window.digits;
#endif

  // The first five commas end the five fields a record shows. One test for all
  // five: clearing the lowest bit of a mask of fewer than five bits four times
  // leaves none (zero stays zero).
  std::uint64_t rest[5] = {commas};
#pragma GCC unroll 5
  for (int i = 1; i < 5; ++i) rest[i] = rest[i - 1] & (rest[i - 1] - 1);
  if (rest[4] == 0) return false;
  unsigned comma[5];
#pragma GCC unroll 5
  for (int i = 0; i < 5; ++i) comma[i] = static_cast<unsigned>(__builtin_ctzll(rest[i]));
  // Before the fifth comma: only digits, points, commas and minus signs.
  const std::uint64_t before_fifth = (std::uint64_t{1} << comma[4]) - 1;
  if (((digit_mask | points | commas | minus) & before_fifth) != before_fifth) return false;
  const std::uint64_t signs = minus & before_fifth;

  // Every field has a digit: a run of signs and points from a field's start ends
  // at a digit, not at its comma (the carry of each start runs through the run).
  // Each field's start, up to the fifth comma.
  const std::uint64_t starts = (1 | (commas << 1)) & ((before_fifth << 1) | 1);
  const std::uint64_t signs_points = before_fifth & ~(digit_mask | commas);
  if ((((starts + signs_points) & ~signs_points) & commas) != 0) return false;
  if ((signs & ~starts) != 0) return false; // a minus sign only opens a field
  // At most one point in a field, none in the fix number: the run of plain bytes
  // after a point ends at a comma.
  const std::uint64_t marks = points & before_fifth;
  const std::uint64_t plain = before_fifth & ~(marks | commas);
  if (((((marks << 1) + plain) & ~plain) & marks) != 0) return false;
  if (comma[0] > static_cast<unsigned>(__builtin_ctzll(marks | (std::uint64_t{1} << 63))))
    return false;

  const char* text[4];
  const byte_shuffle* shuffle[4];
  __m128d powers;
  if (!real_lanes(p, comma, signs, marks, scan, text, shuffle, powers)) return false;

    // The digits of the four reals at once, lat and eastings in one register, lon and
    // northings in the other. Latitude and longitude as doubles: each the correctly
    // rounded quotient of its exact digits (below 2^53) by an exact power of ten, as
    // the general scanner computes it. An integer below 2^52 is the double whose bits
    // are those of 2^52 with the integer added, less 2^52.
#if defined(ROVLOG_FAST_WASM)
  // Latitude and longitude in one register, eastings and northings in the other.
  const __m128d exact = _mm_sub_pd(
      _mm_castsi128_pd(_mm_or_si128(
          simde__m128i_from_wasm_v128(two_mantissas(text[0], *shuffle[0], text[1], *shuffle[1])),
          k.exponent52)),
      _mm_set1_pd(0x1p52));
  wasm_v128_store(scan.mantissa, two_mantissas(text[2], *shuffle[2], text[3], *shuffle[3]));
#elif defined(ROVLOG_FAST_AVX2)
  const __m256i low =
      two_mantissas(load_pair(text[0], text[2]), load_pair(shuffle[0]->lane, shuffle[2]->lane), k);
  const __m256i high =
      two_mantissas(load_pair(text[1], text[3]), load_pair(shuffle[1]->lane, shuffle[3]->lane), k);
  const __m256i mantissas = _mm256_unpacklo_epi64(low, high); // lat, lon, eastings, northings
  const __m128d exact =
      _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm256_castsi256_si128(mantissas), k.exponent52)),
                 _mm_set1_pd(0x1p52));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(scan.mantissa),
                   _mm256_extracti128_si256(mantissas, 1));
#elif defined(ROVLOG_FAST_SSE42)
  // Latitude and longitude in one register, eastings and northings in the other.
  const __m128d exact =
      _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(
                     two_mantissas(text[0], *shuffle[0], text[1], *shuffle[1], k), k.exponent52)),
                 _mm_set1_pd(0x1p52));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(scan.mantissa),
                   two_mantissas(text[2], *shuffle[2], text[3], *shuffle[3], k));
#else
  // Latitude and longitude in one register, eastings and northings in the other; an
  // integer below 2^53 converts exactly.
  const __m128d exact = simde__m128d_from_neon_f64(
      vcvtq_f64_u64(two_mantissas(text[0], *shuffle[0], text[1], *shuffle[1], k)));
  vst1q_u64(scan.mantissa, two_mantissas(text[2], *shuffle[2], text[3], *shuffle[3], k));
#endif
  scan.lat_lon = _mm_div_pd(exact, powers);
#pragma GCC unroll 5
  for (std::size_t i = 0; i < 2; ++i) scan.text[i] = text[eastings_lane + i];

    // The next line starts after the first line feed, which lies after the fifth comma.
#ifdef ROVLOG_FAST_AVX2
  // In the window, in the 16 bytes after it (countr_zero gives 64 and 16 for none),
  // or further. Found without a branch within the reach, as lines of either length
  // mix. (countr_zero is one instruction where there is one for it: tzcnt with BMI.)
  __m128i after_window;
  std::memcpy(&after_window, p + fast_line_window, sizeof after_window);
  const auto in_window = static_cast<unsigned>(std::countr_zero(bytes_equal(lo, hi, k.line_feed)));
  const auto in_after = static_cast<unsigned>(
      std::countr_zero(static_cast<unsigned>(_mm_movemask_epi8(
                           _mm_cmpeq_epi8(after_window, _mm256_castsi256_si128(k.line_feed)))) |
                       0x10000u));
  const unsigned feed = in_window + (in_after & (0u - (in_window >> 6)));
  if (feed < fast_line_reach) [[likely]] {
    scan.next = p + feed + 1;
  } else {
    const char* const from = p + fast_line_reach;
    const auto* nl =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    scan.next = nl ? nl + 1 : end;
  }
#else
  // In the 16 bytes after the fifth comma (within the reach, as that comma lies in
  // the window), or further: one compare for the common distance field, where the
  // window's mask of feeds would cost a class of its own.
  const char* const distance = p + comma[4] + 1;
  const unsigned feed = fast_arith::first_feed_16(distance);
  if (feed < 16) [[likely]] {
    scan.next = distance + feed + 1;
  } else {
    const char* const from = distance + 16;
    const auto* nl =
        static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    scan.next = nl ? nl + 1 : end;
  }
#endif

  return true;
}

// The four reals of a scanned line stored in rec. Eastings and northings are
// divided only here: their records are written from their text.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline void store_reals(const fast_scan& scan,
                                                                   fix_record& rec) {
  _mm_storeu_pd(&rec.lat, scan.lat_lon);
  const auto real = [&](std::size_t i) {
    const std::size_t lane = eastings_lane + i;
    return static_cast<double>(scan.mantissa[i]) /
           signed_pow10[scan.decimals[lane] + 16 * scan.sign[lane]];
  };
  rec.eastings = real(0);
  rec.northings = real(1);
}

// The values of a scanned line's record: positions as put_positions shuffled them,
// northing and easting from their text where put_text_hundredths serves them.
struct fast_values {
  static constexpr bool may_decline = true;
  const fast_scan& scan;
  position_fields fields;

  template <position_field field> [[gnu::always_inline]] char* position(char* out) const {
    constexpr bool lat = field.value == &fix_record::lat;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lat ? fields.lat : fields.lon);
    return out + (lat ? fields.lat_size : fields.lon_size);
  }
  template <double fix_record::*value> [[gnu::always_inline]] char* hundredths(char* out) const {
    // The scan's order: eastings, then northings.
    constexpr std::size_t i = value == &fix_record::eastings ? 0 : 1;
    constexpr std::size_t lane = eastings_lane + i;
    return put_text_hundredths(out, scan.text[i], scan.integral[lane], scan.decimals[lane],
                               scan.sign[lane], scan.mantissa[i]);
  }
};

// The record of a scanned line, written at `record`, which then points past it; the
// general writer's, from the reals stored in rec, where the fast values do not serve.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline void
write_fast_record(const fast_scan& scan, fix_record& rec, char*& record) {
  fast_values values{scan, {}};
  char* o = nullptr;
  if (put_positions(values.fields, scan.lat_lon)) o = compose_rov_log_record(record, values);
  if (o) {
    record = o;
  } else {
    store_reals(scan, rec);
    record = format_rov_log_record(record, rec);
  }
}

// The state of convert_fast_lines' loop.
struct fast_run {
  const char* p;       // the line it is at
  const char* end;     // of the lines
  fix_record& rec;     // the reals of the last line written
  char* record;        // where the next record goes
  char* record_limit;  // the last place with room for a record
  std::uint64_t lines; // records written
  line_values* values; // each line's, for a watch that asks (keeps_values)
  const char* base;    // where line_values::start counts from
  scan_constants k;
};

static_assert(offsetof(line_values, lon) == offsetof(line_values, lat) + 8 &&
              offsetof(line_values, shown_lon) == offsetof(line_values, shown_lat) + 8);

// The record of `current`, after the scan of the line after it into `after`: false,
// with rec holding current's reals, where the loop stops. With keeps_values, the
// line's values as the general scanner gives them: a common line gives every field.
template <bool keeps_values>
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline bool
fast_step(fast_run& run, const fast_scan& current, fast_scan& after) {
  const bool more = scan_fast_line(current.next, run.end, after, run.k);
  write_fast_record(current, run.rec, run.record);
  if constexpr (keeps_values) {
    line_values& v = run.values[run.lines];
    _mm_storeu_pd(&v.lat, current.lat_lon);
    _mm_storeu_pd(&v.shown_lat, fast_arith::shown_degrees(current.lat_lon));
    v.start = static_cast<std::uint32_t>(run.p - run.base);
    v.fields = max_scanned_fields;
  }
  ++run.lines;
  run.p = current.next;
  if (more && run.record <= run.record_limit) return true;
  store_reals(current, run.rec); // as the last line written left them
  return false;
}

// One loop, pipelined: the scan of each line comes before the record of the line
// before it. Most steps of a line wait on the step before, and a line is longer
// than the window of instructions a processor keeps in flight, so lines taken one
// after the other leave it mostly waiting; the scan of one line and the record of
// another depend on nothing in each other and run at once (15% less time). The loop
// takes two lines a turn, the scans landing in a and b by turns, so that no scan is
// copied from one to the other.
template <bool keeps_values>
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline const char*
convert_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
              std::uint64_t& lines, line_values* values, const char* base) {
  char* const buf = out.buf.get();
  if (out.size - out.used < max_rov_log_record_size) return p;
  fast_run run{p, end,    rec,  buf + out.used,       buf + (out.size - max_rov_log_record_size),
               0, values, base, make_scan_constants()};
  fast_scan a{};
  fast_scan b{};
  if (p < end && scan_fast_line(p, end, a, run.k))
    while (fast_step<keeps_values>(run, a, b) && fast_step<keeps_values>(run, b, a)) {
    }
  out.used = static_cast<std::size_t>(run.record - buf);
  lines += run.lines;
  return run.p;
}

} // namespace

[[ROVLOG_FAST_TARGET]] const char* convert_fast_lines(const char* p, const char* end,
                                                      fix_record& rec, out_buffer& out,
                                                      std::uint64_t& lines) {
  return convert_lines<false>(p, end, rec, out, lines, nullptr, nullptr);
}

[[ROVLOG_FAST_TARGET]] const char* convert_fast_lines(const char* p, const char* end,
                                                      fix_record& rec, out_buffer& out,
                                                      std::uint64_t& lines, line_values* values,
                                                      const char* base) {
  return convert_lines<true>(p, end, rec, out, lines, values, base);
}

} // namespace rovlog::fast_units::ROVLOG_FAST_UNIT
