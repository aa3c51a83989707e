#include "fast_line.hpp"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#define ROVLOG_FAST_LINE 1
#include <immintrin.h>
#endif

namespace rovlog {

#ifdef ROVLOG_FAST_LINE

// The code below is compiled for these extensions only; the rest of the program is
// built for baseline x86-64 and calls it only when the processor has them all.
#define ROVLOG_FAST_TARGET gnu::target("avx2,bmi,popcnt")

bool fast_line_supported() {
  __builtin_cpu_init(); // may run before the constructors that would call it
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}

namespace {

// Powers of ten that are exact in a double.
constexpr double exact_pow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Bits first to last - 1 of a mask of window bytes (last < 64).
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t bits_between(unsigned first,
                                                                             unsigned last) {
  return ((std::uint64_t{1} << last) - 1) & ~((std::uint64_t{1} << first) - 1);
}

// One bit per byte of the 64-byte window: set where the byte equals c.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint64_t bytes_equal(__m256i lo, __m256i hi,
                                                                            char c) {
  const __m256i want = _mm256_set1_epi8(c);
  const auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, want)));
  const auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, want)));
  return l | (std::uint64_t{h} << 32);
}

// One bit per byte of 32: set where the byte is a decimal digit. Signed compares:
// bytes from 0x80 up are negative, so never digits.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline std::uint32_t digit_bytes(__m256i v) {
  const __m256i is_digit = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)),
                                            _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), v));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(is_digit));
}

// The value of a plain decimal of 1 to 15 digits with at most one point, the bytes
// [first, last) of the window at p, whose only point (if any) is flagged in points.
// Its digits are gathered right-aligned in one SSE register, the point squeezed out
// by the same byte shuffle, and summed by multiply-add in pairs, fours and eights:
// exact, as 15 digits stay below 10^15 (below 2^53, and every partial sum below
// 2^31). Then one correctly rounded division by an exact power of ten (up to 10^15)
// gives the correctly rounded double, as the general scanner computes it.
[[ROVLOG_FAST_TARGET, gnu::always_inline]] inline double
plain_decimal(const char* p, unsigned first, unsigned last, std::uint64_t points) {
  const std::uint64_t point = points & bits_between(first, last);
  const auto length = static_cast<int>(last - first);
  int digits = length;
  int before_point = 16; // digits before the point; 16: no point
  int decimals = 0;
  if (point != 0) {
    const auto at = static_cast<int>(__builtin_ctzll(point));
    digits = length - 1;
    before_point = at - static_cast<int>(first);
    decimals = static_cast<int>(last) - at - 1;
  }
  // The 16 bytes that end the window or start at the number, whichever come first:
  // the number's bytes lie in them, and nothing past the window is read.
  const unsigned load = first < 48 ? first : 48;
  __m128i text;
  std::memcpy(&text, p + load, sizeof text);
  text = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  // Lane i takes digit k = i - (16 - digits), which lies at byte k of the number, or
  // k + 1 past the point; lanes before the first digit get a negative index, which
  // gives zero.
  __m128i index = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                               _mm_set1_epi8(static_cast<char>(digits - 16)));
  index = _mm_sub_epi8(index,
                       _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(before_point - 1))));
  // Then from the number's bytes to the loaded ones; the lanes before the first
  // digit are set to -1 whatever the offset.
  index = _mm_or_si128(_mm_add_epi8(index, _mm_set1_epi8(static_cast<char>(first - load))),
                       _mm_cmpgt_epi8(_mm_setzero_si128(), index));
  const __m128i values = _mm_shuffle_epi8(text, index);
  const __m128i pairs = _mm_maddubs_epi16(
      values, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 0, 0, 0, 0));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  const std::uint64_t mantissa = (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
  return static_cast<double>(static_cast<std::int64_t>(mantissa)) / exact_pow10[decimals];
}

} // namespace

[[ROVLOG_FAST_TARGET]] const char* scan_fast_line(const char* p, const char* end, fix_record& rec) {
  if (end - p < static_cast<std::ptrdiff_t>(fast_line_window)) return nullptr;
  // Classify the 64 bytes of the window at once: commas, line feeds, points, minus
  // signs and digits, one bit per byte.
  __m256i lo;
  __m256i hi;
  std::memcpy(&lo, p, sizeof lo);
  std::memcpy(&hi, p + 32, sizeof hi);
  const std::uint64_t commas = bytes_equal(lo, hi, ',');
  const std::uint64_t points = bytes_equal(lo, hi, '.');
  const std::uint64_t minus = bytes_equal(lo, hi, '-');
  const std::uint64_t digits = digit_bytes(lo) | (std::uint64_t{digit_bytes(hi)} << 32);

  // The first five commas end the five fields a record shows.
  unsigned comma[5];
  std::uint64_t rest = commas;
  for (unsigned& c : comma) {
    if (rest == 0) return nullptr;
    c = static_cast<unsigned>(__builtin_ctzll(rest));
    rest &= rest - 1;
  }
  // Before the fifth comma: only digits, points, commas, and minus signs that open a
  // field.
  const std::uint64_t line = (std::uint64_t{1} << comma[4]) - 1;
  if (((digits | points | commas | minus) & line) != line) return nullptr;
  const std::uint64_t signs = minus & line;
  if ((signs & ~(1 | (commas << 1))) != 0) return nullptr;

  // Each field after its sign: at least one digit; at most one point, none in the fix
  // number; at most 15 digits in a real.
  unsigned first[5];
  unsigned start = 0;
  for (int i = 0; i < 5; ++i) {
    first[i] = start + static_cast<unsigned>((signs >> start) & 1);
    const std::uint64_t field = bits_between(first[i], comma[i]);
    const std::uint64_t point = points & field;
    const auto count = static_cast<unsigned>(__builtin_popcountll(digits & field));
    if (count == 0 || (point & (point - 1)) != 0) return nullptr;
    if (i > 0 && count > 15) return nullptr;
    start = comma[i] + 1;
  }
  if ((points & bits_between(0, comma[0])) != 0) return nullptr;

  // Only now, with the line known to be whole, is the record changed.
  double* const reals[] = {&rec.lat, &rec.lon, &rec.eastings, &rec.northings};
  for (int i = 1; i < 5; ++i) {
    const double v = plain_decimal(p, first[i], comma[i], points);
    *reals[i - 1] = first[i] != comma[i - 1] + 1 ? -v : v;
  }

  // The next line starts after the first line feed, which lies after the fifth comma.
  if (const std::uint64_t feeds = bytes_equal(lo, hi, '\n'); feeds != 0)
    return p + __builtin_ctzll(feeds) + 1;
  const char* const from = p + fast_line_window;
  const auto* nl =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
  return nl ? nl + 1 : end;
}

#else

bool fast_line_supported() {
  return false;
}

const char* scan_fast_line(const char*, const char*, fix_record&) {
  return nullptr;
}

#endif

} // namespace rovlog
