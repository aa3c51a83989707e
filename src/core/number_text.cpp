// The number writers' integer arithmetic, and the general conversion behind it.

#include "number_text.hpp"

#include "pow10.hpp"

#include <charconv>
#include <cstdio>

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

// The longest fixed-point text: the largest double's 309 digits, sign, point, decimals.
constexpr std::size_t max_fixed_size = 320;

// std::to_chars for doubles: in GCC's library and in libc++ from version 14. An
// older libc++ (the one the WebAssembly build compiles with) lacks it; there the C
// library's snprintf, which writes the exact binary value rounded as well (musl's
// does, and glibc's), takes its place. The program never sets a locale, so its
// decimal point is ".".
#if defined(__cpp_lib_to_chars) || !defined(_LIBCPP_VERSION) || _LIBCPP_VERSION >= 14000
#define ROVLOG_DOUBLE_TO_CHARS 1
#else
#define ROVLOG_DOUBLE_TO_CHARS 0
#endif

// "%.*f" of every double: std::to_chars with a precision writes the exact binary
// value rounded to that many decimals, ties to even, as printf. Infinities and NaNs
// are written here, as glibc's printf writes them, since libraries differ: libc++
// writes a NaN with its sign bit set as "-nan(ind)".
char* format_fixed(char* out, double value, int decimals) {
  if (!std::isfinite(value)) {
    if (std::signbit(value)) *out++ = '-';
    return std::isnan(value) ? put_text(out, "nan") : put_text(out, "inf");
  }
#if ROVLOG_DOUBLE_TO_CHARS
  return std::to_chars(out, out + max_fixed_size, value, std::chars_format::fixed, decimals).ptr;
#else
  return out + std::snprintf(out, max_fixed_size, "%.*f", decimals, value);
#endif
}

// std::bit_cast where the library has it (libc++ from version 14).
inline std::uint64_t bits_of(double value) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<std::uint64_t>(value);
#else
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
#endif
}

} // namespace

// value = m * 2^e exactly, so q = value * 100 rounded to nearest, ties to even, is
// computed exactly in integers while m * 100 (or (m << e) * 100) fits 64 bits.
char* format_hundredths_exact(char* out, double value) {
  constexpr std::uint64_t scale = 100;
  const auto bits = bits_of(value);
  const auto biased_exp = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exp == 0x7ff) return format_fixed(out, value, 2);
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
      if (e > 63 || m > ((UINT64_MAX / scale) >> e)) return format_fixed(out, value, 2);
      q = (m << e) * scale;
    } else {
      if (m > UINT64_MAX / scale) return format_fixed(out, value, 2);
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

char* format_padded_large(char* out, double integral, int width) {
  if (integral < exact_integer_limit) {
    const auto v = static_cast<std::uint64_t>(integral);
    const int n = digit_count(v);
    for (int i = n; i < width; ++i) *out++ = ' ';
    return put_uint_digits(out, v, n);
  }
  char text[max_fixed_size];
  char* end = format_fixed(text, integral, 0);
  auto len = static_cast<int>(end - text);
  for (; len < width; --width) *out++ = ' ';
  std::memcpy(out, text, static_cast<std::size_t>(len));
  return out + len;
}

// Rounded by round_minutes; beyond 60, or NaN: format_fixed.
char* format_minutes(char* out, float minutes) {
  std::uint32_t q = 0;
  if (!round_minutes(minutes, q)) return format_fixed(out, static_cast<double>(minutes), 4);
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

// The fraction is split off exactly (whole fits 32 bits) and its hundredths rounded
// once. Rounding is monotonic and every half (k + 0.5 for k < 100) is a double, so
// the rounded product lies on the same side of each half as the exact one, or on
// the half itself; only then is the exact rule needed.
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

char* put_shortest(char* out, double value) {
#if ROVLOG_DOUBLE_TO_CHARS
  return std::to_chars(out, out + 32, value).ptr;
#else
  // 17 significant digits read back to the same double, if not the shortest.
  return out + std::snprintf(out, 32, "%.17g", value);
#endif
}

} // namespace rovlog
