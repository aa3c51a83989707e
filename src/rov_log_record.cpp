// The ROV log record writer: the record's numbers written without printf but with its
// rounding, by integer arithmetic where that is exact and std::to_chars elsewhere.

#include "rov_log_record.hpp"

#include "pow10.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rovlog {
namespace {

// Digit count from the bit width: 1233 / 4096 is just over log10(2), so t is the
// count or one less for every 64-bit v, and one comparison with 10^t settles it.
int digit_count(std::uint64_t v) {
  const auto t = static_cast<int>((std::bit_width(v | 1) * 1233) >> 12);
  return t - ((v | 1) < pow10_u64[t]) + 1;
}

template <typename uint> char* put_digits(char* out, uint v, int n) {
  char* p = out + n;
  while (v >= 100) {
    p -= 2;
    put_pair(p, v % 100);
    v /= 100;
  }
  if (v >= 10)
    put_pair(p - 2, v);
  else
    p[-1] = static_cast<char>('0' + v);
  return out + n;
}

// Writes v in decimal, its n digits (n == digit_count(v)), and nothing past them.
char* put_uint_digits(char* out, std::uint64_t v, int n) {
  if (v <= UINT32_MAX) return put_digits(out, static_cast<std::uint32_t>(v), n);
  return put_digits(out, v, n);
}

// Writes v in decimal, below 10^8 all digits at once, so it may store up to 8 bytes
// past the end it returns.
[[gnu::always_inline]] inline char* put_uint_spilling(char* out, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little)
    if (v < 100000000) return put_below_1e8(out, static_cast<std::uint32_t>(v));
  return put_uint_digits(out, v, digit_count(v));
}

// The longest fixed-point text: 309 integral digits of the largest double, sign,
// point and decimals.
constexpr std::size_t max_fixed_size = 320;

// The general conversion, for every double: std::to_chars with a precision writes
// the exact binary value rounded to that many decimals, ties to even, as printf.
// Infinities and NaNs are written here, as glibc's printf writes them, since
// libraries differ: libc++ writes a NaN with its sign bit set as "-nan(ind)".
char* format_fixed_slow(char* out, double value, int decimals) {
  if (!std::isfinite(value)) {
    if (std::signbit(value)) *out++ = '-';
    return std::isnan(value) ? put_text(out, "nan") : put_text(out, "inf");
  }
  return std::to_chars(out, out + max_fixed_size, value, std::chars_format::fixed, decimals).ptr;
}

// Integers up to here are exact doubles and fit the fast paths' integers.
constexpr double fast_limit = 0x1p52;

} // namespace

// "%.2f". value = m * 2^e exactly, so q = value * 100 rounded to nearest, ties to
// even, is computed exactly in integers while m * 100 (or (m << e) * 100) fits 64
// bits. Larger magnitudes, infinities and NaNs take the general conversion.
char* format_hundredths_exact(char* out, double value) {
  constexpr std::uint64_t scale = 100;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exp = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exp == 0x7ff) return format_fixed_slow(out, value, 2);
  int e = -1074;
  if (biased_exp != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased_exp - 1075;
  }

  std::uint64_t q = 0;
  if (m != 0) {
    if (e >= 0 || m > UINT64_MAX / scale) { // only then can q overflow
      const int zeros = std::countr_zero(m);
      m >>= zeros;
      e += zeros;
    }
    if (e >= 0) {
      if (e > 63 || m > ((UINT64_MAX / scale) >> e)) return format_fixed_slow(out, value, 2);
      q = (m << e) * scale;
    } else {
      if (m > UINT64_MAX / scale) return format_fixed_slow(out, value, 2);
      const std::uint64_t n = m * scale;
      const int shift = -e;
      if (shift < 64) {
        // Round half to even on the bits shifted out of n = value * 100 * 2^shift.
        q = n >> shift;
        const std::uint64_t rest = n & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (q & 1) != 0)) ++q;
      } else if (shift == 64) {
        q = n > (std::uint64_t{1} << 63) ? 1 : 0; // exactly one half rounds to even 0
      }                                           // beyond: n / 2^shift < 1/2, so q stays 0
    }
  }

  if ((bits >> 63) != 0) *out++ = '-'; // also for values that round to zero, as printf
  out = put_uint_spilling(out, q / scale);
  *out++ = '.';
  put_pair(out, q % scale);
  return out + 2;
}

char* format_padded_integral(char* out, double integral, int width) {
  if (integral < fast_limit) {
    const auto v = static_cast<std::uint64_t>(integral);
    const int n = digit_count(v);
    for (int i = n; i < width; ++i) *out++ = ' ';
    return put_uint_digits(out, v, n);
  }
  char text[max_fixed_size];
  char* end = format_fixed_slow(text, integral, 0);
  auto len = static_cast<int>(end - text);
  for (; len < width; --width) *out++ = ' ';
  std::memcpy(out, text, static_cast<std::size_t>(len));
  return out + len;
}

// Exact product: any float times 10^4 is exact in a double (24 + 14 significant
// bits), so its integral part and the rest beside it are exact too, and rounding
// the rest, ties to even, gives printf's fourth decimal. The fast path takes 0 to 60;
// anything else (in the record only NaN) takes the general conversion.
char* format_minutes(char* out, float minutes) {
  const double scaled = static_cast<double>(minutes) * 10000.0;
  if (!(scaled <= 600000)) return format_fixed_slow(out, static_cast<double>(minutes), 4);
  auto q = static_cast<std::uint32_t>(scaled); // at most 600000
  const double rest = scaled - static_cast<double>(q);
  // Branch-free round half to even: rounding up is a coin toss here, so it is
  // computed rather than branched on.
  q += static_cast<std::uint32_t>((rest > 0.5) | ((rest == 0.5) & (q & 1)));
  const std::uint32_t whole = q / 10000; // 0 to 60
  // Two digits are stored either way; a single one is moved up over the first.
  const bool one_digit = whole < 10;
  put_pair(out, whole);
  out[0] = out[one_digit];
  out += 2 - one_digit;
  const std::uint32_t frac = q % 10000;
  *out = '.';
  put_pair(out + 1, frac / 100);
  put_pair(out + 3, frac % 100);
  return out + 5;
}

// Fraction split with one rounding, for magnitudes below 2^31 (whole fits 32 bits):
// the fraction is split off exactly and its hundredths rounded once. Rounding is
// monotonic and every half (k + 0.5 for k < 100) is a double, so the rounded
// product lies on the same side of each half as the exact one, or on the half
// itself; only then is the exact rule needed.
char* format_hundredths(char* out, double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 0x1p31)) return format_hundredths_exact(out, value);
  auto whole = static_cast<std::uint32_t>(magnitude);
  const double hundredths = (magnitude - whole) * 100;
  auto cents = static_cast<std::uint32_t>(hundredths);
  const double rest = hundredths - cents;
  if (rest == 0.5) return format_hundredths_exact(out, value);
  // Branch-free rounding of the rest (never exactly a half here): rounding up is a
  // coin toss, so it is computed rather than branched on.
  cents += static_cast<std::uint32_t>(rest > 0.5);
  const bool carry = cents == 100;
  whole += carry;
  cents -= 100 * static_cast<std::uint32_t>(carry);
  *out = '-';
  out += std::signbit(value);
  out = put_uint_spilling(out, whole);
  *out = '.';
  put_pair(out + 1, cents);
  return out + 3;
}

// Whole degrees below 1000 right-aligned in width, padded with spaces.
template <int width> char* put_small_degrees(char* out, std::uint32_t whole) {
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
  return put_uint_digits(out, whole, 3);
}

namespace {

template <position_field field> char* format_position(char* out, double degrees) {
  *out++ = degrees > 0 ? field.positive : field.negative;
  // Rounding to nearest is symmetric, so splitting the magnitude gives the same
  // whole degrees and minutes as splitting the value and dropping the signs.
  const double magnitude = std::fabs(degrees);
  if (magnitude < 1000) {
    const auto whole = static_cast<std::uint32_t>(magnitude);
    out = put_small_degrees<field.degree_width>(out, whole);
    *out++ = field.separator;
    return format_minutes(out, static_cast<float>((magnitude - whole) * 60.0));
  }
  const deg_min dm = split_deg_min(degrees);
  out = format_padded_integral(out, std::fabs(dm.deg), field.degree_width);
  *out++ = field.separator;
  return format_minutes(out, std::fabs(dm.min));
}

// The values of a record written from the reals of its fix, every value served.
struct general_values {
  static constexpr bool may_decline = false;
  const fix_record& rec;

  template <position_field field> char* position(char* out) const {
    return format_position<field>(out, rec.*field.value);
  }
  template <double fix_record::*value> char* hundredths(char* out) const {
    return format_hundredths(out, rec.*value);
  }
};

} // namespace

deg_min split_deg_min(double degrees) {
  // As modf: both parts carry the value's sign; infinities have a zero fraction.
  // Truncation through a 64-bit integer is exact below 2^52; beyond, every double
  // is whole.
  double integral = degrees;
  double fraction = std::isnan(degrees) ? degrees : std::copysign(0.0, degrees);
  if (std::fabs(degrees) < fast_limit) {
    integral = std::copysign(static_cast<double>(static_cast<std::int64_t>(degrees)), degrees);
    fraction = std::copysign(degrees - integral, degrees);
  }
  // The product is rounded to double, then to single precision: the minutes are
  // kept in single precision, so their fourth decimal is the float's.
  return {integral, static_cast<float>(fraction * 60.0)};
}

char* format_rov_log_record(char* out, const fix_record& rec) {
  const general_values values{rec};
  return compose_rov_log_record(out, values);
}

bool starts_with_rov_log_record(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t last_comma = line.rfind(',');
  return last_comma != std::string_view::npos && line.substr(last_comma + 1) == record_tag &&
         static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 ==
             record_field_count;
}

} // namespace rovlog
