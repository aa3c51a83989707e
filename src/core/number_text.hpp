#pragma once
// Numbers written as printf writes them in the C locale, without printf: by integer
// arithmetic where that is exact and std::to_chars elsewhere. Each writer returns
// the end of what it wrote and may store up to 8 bytes past it.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rovlog {

// Two digits per table look-up, as in most integer printers.
inline constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes v < 100 as two digits.
template <typename uint> void put_pair(char* out, uint v) {
  std::memcpy(out, &digit_pairs[2 * static_cast<std::size_t>(v)], 2);
}

// v < 10^8 in decimal, all eight digit bytes computed and stored at once (for
// little-endian machines: the digits must come out in memory order). SWAR split: v
// is cut into halves, quarters and single digits in lanes of one 64-bit word, each
// division a multiply and shift that is exact in its lane:
// (x * 10486) >> 20 == x / 100 for x < 43699 (here x < 10^4, product < 2^27 in a
// 32-bit lane), (x * 103) >> 10 == x / 10 for x < 179 (here x < 100, product < 2^14
// in a 16-bit lane).
[[gnu::always_inline]] inline char* put_below_1e8(char* out, std::uint32_t v) {
  const std::uint64_t halves = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000F;
  const std::uint64_t digits = tens | ((quarters - tens * 10) << 8);
  // The lowest non-zero byte is the first significant digit; one digit always stays.
  const int leading_zeros = digits == 0 ? 7 : std::countr_zero(digits) / 8;
  const std::uint64_t text = (digits + 0x3030303030303030) >> (8 * leading_zeros);
  std::memcpy(out, &text, 8);
  return out + 8 - leading_zeros;
}

// Writes text without its terminating NUL.
template <std::size_t N> char* put_text(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// Decimal degrees split: whole degrees, and minutes of arc in single precision.
struct deg_min {
  double deg;
  float min;
};

// Integers up to here are exact doubles and fit 64 bits.
constexpr double exact_integer_limit = 0x1p52;

inline deg_min split_deg_min(double degrees) {
  // As modf. Truncation through a 64-bit integer is exact below 2^52; beyond, every
  // double is whole. The minutes are rounded to double, then to single precision,
  // so their fourth decimal is the float's.
  if (std::fabs(degrees) < exact_integer_limit) [[likely]] {
    const double integral =
        std::copysign(static_cast<double>(static_cast<std::int64_t>(degrees)), degrees);
    return {integral, static_cast<float>(std::copysign(degrees - integral, degrees) * 60.0)};
  }
  const double fraction = std::isnan(degrees) ? degrees : std::copysign(0.0, degrees);
  return {degrees, static_cast<float>(fraction * 60.0)};
}

// "%*.0f" of non-negative whole numbers of any size, infinity and NaN included:
// right-aligned in width, padded with spaces. out needs room for 330 bytes. Whole
// degrees below 1000 inline, where a constant width folds away; the rest out of line.
char* format_padded_large(char* out, double integral, int width);

[[gnu::always_inline]] inline char* format_padded_integral(char* out, double integral, int width) {
  if (!(integral < 1000)) return format_padded_large(out, integral, width);
  const auto whole = static_cast<std::uint32_t>(integral);
  if (whole < 10) {
    for (int pad = 1; pad < width; ++pad) *out++ = ' ';
    *out = static_cast<char>('0' + whole);
    return out + 1;
  }
  if (whole < 100) {
    for (int pad = 2; pad < width; ++pad) *out++ = ' ';
    put_pair(out, whole);
    return out + 2;
  }
  for (int pad = 3; pad < width; ++pad) *out++ = ' ';
  *out = static_cast<char>('0' + whole / 100);
  put_pair(out + 1, whole % 100);
  return out + 3;
}

// Minutes as "%.4f" rounds them, in whole ten-thousandths (0 to 600000), for 0 to
// 60 minutes; false for more, or NaN. Exact product: any float times 10^4 is exact
// in a double (24 + 14 significant bits), so its integral part and the rest beside
// it are exact too, and rounding the rest, ties to even, gives printf's fourth
// decimal.
[[gnu::always_inline]] inline bool round_minutes(float minutes, std::uint32_t& ten_thousandths) {
  const double scaled = static_cast<double>(minutes) * 10000.0;
  if (!(scaled <= 600000)) return false;
  auto q = static_cast<std::uint32_t>(scaled); // at most 600000
  const double rest = scaled - static_cast<double>(q);
  // Branch-free round half to even: rounding up is a coin toss here, so it is
  // computed rather than branched on.
  q += static_cast<std::uint32_t>((rest > 0.5) | ((rest == 0.5) & (q & 1)));
  ten_thousandths = q;
  return true;
}

// "%.4f" of non-negative minutes (0 to 60, or NaN).
char* format_minutes(char* out, float minutes);

// "%.2f" of any double: exact decimal expansion, ties to even, "-" for a set sign
// bit (so -0.001 gives "-0.00"), "inf"/"nan" for non-finite values. out needs room
// for 330 bytes. Three layers, the fastest first, each serving more: the entry point
// format_hundredths rounds the split-off fraction of a magnitude below 2^31 once and
// hands every other value, and every fraction that rounds to a half, to
// format_hundredths_exact, which rounds in integers while value * 100 fits 64 bits
// and hands larger magnitudes and non-finite values to std::to_chars.
char* format_hundredths(char* out, double value);
char* format_hundredths_exact(char* out, double value);

// A decimal that reads back to the same finite double: the shortest (the exponent
// form where it is shorter) where the library has std::to_chars for doubles, else
// 17 significant digits; "-0" for negative zero. out needs room for 32 bytes.
char* put_shortest(char* out, double value);

} // namespace rovlog
