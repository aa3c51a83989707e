#include "rov_log_record.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rovlog {
namespace {

// Every record starts with the same two fields and the same date and time
// (month 5, day 23, year 18, 13:18, each printed at width 2).
constexpr char record_head[] = "NONE,Version=2, 5-23-18 13:18:00.0,";
constexpr char after_lat[] = ",";
constexpr char after_lon[] = ",0.00,";
constexpr char after_northing[] = ",";
constexpr char record_tail[] = ",0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,"
                               "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n";

template <std::size_t N> char* put(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

constexpr std::uint64_t pow10_u64[] = {1, 10, 100, 1000, 10000};

char* put_u64(char* out, std::uint64_t v) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The longest fixed-point text: 309 integral digits of the largest double, sign,
// point and decimals.
constexpr std::size_t max_fixed_size = 320;

char* format_fixed_slow(char* out, double value, int decimals) {
  return std::to_chars(out, out + max_fixed_size, value, std::chars_format::fixed, decimals).ptr;
}

// "%*.0f": right-aligned in width, padded with spaces.
char* format_padded_integral(char* out, double integral, int width) {
  char text[max_fixed_size];
  char* end = format_fixed(text, integral, 0);
  auto len = static_cast<int>(end - text);
  for (; len < width; --width) *out++ = ' ';
  std::memcpy(out, text, static_cast<std::size_t>(len));
  return out + len;
}

// Hemisphere letter, whole degrees at the given width, a space, minutes with four
// decimals. The letter is the positive one only for values greater than zero.
char* format_position(char* out, double degrees, char positive, char negative, int width) {
  const deg_min dm = split_deg_min(degrees);
  *out++ = degrees > 0 ? positive : negative;
  out = format_padded_integral(out, std::fabs(dm.deg), width);
  *out++ = ' ';
  return format_fixed(out, std::fabs(static_cast<double>(dm.min)), 4);
}

} // namespace

deg_min split_deg_min(double degrees) {
  double integral;
  const double fraction = std::modf(degrees, &integral);
  // The product is rounded to double, then to single precision: the minutes are
  // kept in single precision, so their fourth decimal is the float's.
  return {integral, static_cast<float>(fraction * 60.0)};
}

char* format_fixed(char* out, double value, int decimals) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto biased_exp = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exp == 0x7ff) return format_fixed_slow(out, value, decimals);
  int e = -1074;
  if (biased_exp != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased_exp - 1075;
  }

  // value = m * 2^e exactly; q = value * 10^decimals rounded to nearest, ties to
  // even, computed in integers. Magnitudes that do not fit take the slow path.
  const std::uint64_t scale = pow10_u64[decimals];
  std::uint64_t q = 0;
  if (m != 0) {
    const int zeros = std::countr_zero(m);
    m >>= zeros;
    e += zeros;
    if (e >= 0) {
      if (e > 63 || m > ((UINT64_MAX / scale) >> e)) return format_fixed_slow(out, value, decimals);
      q = (m << e) * scale;
    } else {
      if (m > UINT64_MAX / scale) return format_fixed_slow(out, value, decimals);
      const std::uint64_t n = m * scale;
      const int shift = -e;
      if (shift < 64) {
        q = n >> shift;
        const std::uint64_t rest = n & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
      } else if (shift == 64) {
        q = n > (std::uint64_t{1} << 63) ? 1 : 0; // exactly one half rounds to even 0
      }                                           // beyond: n / 2^shift < 1/2, so q stays 0
    }
  }

  if (negative) *out++ = '-';
  out = put_u64(out, q / scale);
  if (decimals > 0) {
    *out++ = '.';
    std::uint64_t frac = q % scale;
    for (int i = decimals - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + frac % 10);
      frac /= 10;
    }
    out += decimals;
  }
  return out;
}

char* format_rov_log_record(char* out, const fix_record& rec) {
  out = put(out, record_head);
  out = format_position(out, rec.lat, 'N', 'S', 2);
  out = put(out, after_lat);
  out = format_position(out, rec.lon, 'E', 'W', 3);
  out = put(out, after_lon);
  out = format_fixed(out, rec.northings, 2);
  out = put(out, after_northing);
  out = format_fixed(out, rec.eastings, 2);
  return put(out, record_tail);
}

} // namespace rovlog
