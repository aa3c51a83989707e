#include "fix_record.hpp"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace rovlog {
namespace {

bool is_digit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// The C locale's white space, which the scan skips before every number: space,
// \t, \n, \v, \f and \r.
bool is_space(char c) {
  constexpr std::uint64_t spaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') |
                                   (1ull << '\v') | (1ull << '\f') | (1ull << '\r');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((spaces >> u) & 1) != 0;
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

// Exponent values are clamped here: anything beyond already over- or underflows.
constexpr std::int64_t exponent_limit = 100000;

// Powers of ten that are exact in a double.
constexpr double exact_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal position of the first significant digit of an unsigned decimal token
// (0 for 1.x, -1 for 0.1x, 2 for 1xx), for telling overflow from underflow.
std::int64_t first_digit_position(const char* p, const char* end) {
  std::int64_t int_digits = 0;
  for (; p != end && is_digit(*p); ++p)
    if (int_digits > 0 || *p != '0') ++int_digits;
  std::int64_t pos = int_digits - 1;
  if (p != end && *p == '.') {
    std::int64_t zeros = 0;
    bool seen = false;
    for (++p; p != end && is_digit(*p); ++p) {
      if (*p != '0') seen = true;
      if (!seen) ++zeros;
    }
    if (int_digits == 0) pos = seen ? -(zeros + 1) : 0;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-')) ++p;
    std::int64_t e = 0;
    for (; p != end && is_digit(*p); ++p)
      if (e < exponent_limit) e = e * 10 + (*p - '0');
    pos += neg ? -e : e;
  }
  return pos;
}

// Converts an unsigned decimal token whose syntax has been checked.
double convert_decimal(const char* first, const char* last) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range)
    return first_digit_position(first, last) > 0 ? HUGE_VAL : 0.0;
  return v;
}

constexpr std::uint64_t pow10_u64[] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

constexpr std::uint64_t repeat_byte(unsigned char b) {
  return 0x0101010101010101u * b;
}

// The value of eight decimal digits, one per byte (0 to 9, the first in the lowest).
std::uint64_t eight_digits_value(std::uint64_t d) {
  d = d * 10 + (d >> 8); // pairs of digits
  return (((d & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
           ((d >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >>
          32);
}

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The digit values of a word's bytes, and a mask with the high bit set in every
// byte that is not a digit. Borrows and carries run only toward later bytes, so
// the bytes before the first non-digit are exact and that one is found right.
struct word_digits {
  std::uint64_t values;
  std::uint64_t non_digit;
};

word_digits classify(std::uint64_t word) {
  const std::uint64_t values = word - repeat_byte('0');
  return {values, (values | (word + repeat_byte(0x46))) & repeat_byte(0x80)};
}

// The value of the first n digits of a classified word (n < 8). Two shifts, so that
// n == 0 shifts every byte out without an undefined shift.
std::uint64_t leading_digits_value(const word_digits& w, int n) {
  return eight_digits_value((w.values << 1) << (63 - 8 * n));
}

// The next byte, or NUL at the end. In a padded line (see
// parse_fix_record_in_buffer) the byte at the end is readable and not part of a
// number, so no check is needed.
template <bool padded> char peek(const char* p, const char* end) {
  if constexpr (padded)
    return *p;
  else
    return p != end ? *p : '\0';
}

// Appends the run of decimal digits at p to acc (it wraps past 19 digits; callers
// count the digits). Eight bytes at a time while eight can be read; a padded line
// always has eight readable bytes from any point up to its end.
template <bool padded>
[[gnu::always_inline]] inline const char* scan_digits(const char* p, const char* end,
                                                      std::uint64_t& acc) {
  if constexpr (std::endian::native == std::endian::little) {
    while (padded || end - p >= 8) {
      const word_digits w = classify(load_word(p));
      if (w.non_digit == 0) {
        acc = acc * 100000000 + eight_digits_value(w.values);
        p += 8;
        continue;
      }
      const int n = std::countr_zero(w.non_digit) / 8;
      acc = acc * pow10_u64[n] + leading_digits_value(w, n);
      return p + n;
    }
  }
  for (; is_digit(peek<padded>(p, end)); ++p) acc = acc * 10 + static_cast<unsigned char>(*p - '0');
  return p;
}

template <bool padded>
[[gnu::always_inline]] inline const char* scan_real_inline(const char* p, const char* end,
                                                           double& value) {
  bool neg = false;
  if (const char c = peek<padded>(p, end); c == '+' || c == '-') {
    neg = c == '-';
    ++p;
  }
  const char* const token = p;

  // The digits are gathered into one integer (it wraps beyond 19 digits, but such
  // tokens take the general conversion).
  std::uint64_t mantissa = 0;
  p = scan_digits<padded>(p, end, mantissa);
  auto digits = p - token;
  std::int64_t exp10 = 0;
  if (peek<padded>(p, end) == '.') {
    const char* const fraction = p + 1;
    p = scan_digits<padded>(fraction, end, mantissa);
    exp10 = -(p - fraction);
    digits += p - fraction;
  }
  if (digits == 0) return nullptr;

  // An exponent counts only with at least one digit; "1e," is the number 1.
  if ((peek<padded>(p, end) | 0x20) == 'e') {
    const char* q = p + 1;
    bool exp_neg = false;
    if (const char c = peek<padded>(q, end); c == '+' || c == '-') {
      exp_neg = c == '-';
      ++q;
    }
    if (is_digit(peek<padded>(q, end))) {
      std::int64_t e = 0;
      for (; is_digit(peek<padded>(q, end)); ++q)
        if (e < exponent_limit) e = e * 10 + (*q - '0');
      exp10 += exp_neg ? -e : e;
      p = q;
    }
  }

  double v;
#if FLT_EVAL_METHOD == 0
  // Up to 15 digits the mantissa is an exact double, and so are the powers of ten up
  // to 10^22: one correctly rounded multiplication or division gives the correctly
  // rounded result.
  if (digits <= 15 && static_cast<std::uint64_t>(exp10 + 22) <= 44) {
    v = static_cast<double>(static_cast<std::int64_t>(mantissa)); // below 10^15
    v = exp10 < 0 ? v / exact_pow10[-exp10] : v * exact_pow10[exp10];
  } else {
    v = convert_decimal(token, p);
  }
#else
  v = convert_decimal(token, p);
#endif
  value = neg ? -v : v;
  return p;
}

template <bool padded>
const char* scan_fixnum_inline(const char* p, const char* end, std::uint32_t& value) {
  bool neg = false;
  if (const char c = peek<padded>(p, end); c == '+' || c == '-') {
    neg = c == '-';
    ++p;
  }
  std::uint64_t v = 0;
  const char* const digits_end = scan_digits<padded>(p, end, v);
  if (digits_end == p) return nullptr;
  // Wrapping in 64 bits and then cutting to 32 keeps the value modulo 2^32.
  value = static_cast<std::uint32_t>(neg ? 0 - v : v);
  return digits_end;
}

// Skips the fix number, which must be there but which no record shows.
template <bool padded> const char* skip_fixnum(const char* p, const char* end) {
  if (const char c = peek<padded>(p, end); c == '+' || c == '-') ++p;
  const char* q = p;
  if constexpr (padded && std::endian::native == std::endian::little) {
    for (;;) {
      const std::uint64_t non_digit = classify(load_word(q)).non_digit;
      if (non_digit != 0) {
        q += std::countr_zero(non_digit) / 8;
        break;
      }
      q += 8;
    }
  } else {
    while (is_digit(peek<padded>(q, end))) ++q;
  }
  return q == p ? nullptr : q;
}

int parse_fields(std::string_view line, fix_record& rec) {
  const char* p = line.data();
  const char* const end = p + line.size();

  p = skip_space(p, end);
  if (p == end) return 0;
  std::uint32_t fixnum;
  p = scan_fixnum_inline<false>(p, end, fixnum);
  if (!p) return 0;
  rec.fixnum = fixnum;

  double* const reals[] = {&rec.lat, &rec.lon, &rec.eastings, &rec.northings, &rec.dist};
  for (int i = 0; i < 5; ++i) {
    if (p == end || *p != ',') return i + 1;
    p = skip_space(p + 1, end);
    if (p == end) return i + 1;
    double v;
    p = scan_real_inline<false>(p, end, v);
    if (!p) return i + 1;
    *reals[i] = v;
  }
  return 6;
}

// In a padded buffer a line feed can only end a line, so white space is skipped up
// to it and no scan ever passes it.
const char* skip_space_in_line(const char* p) {
  while (*p != '\n' && is_space(*p)) ++p;
  return p;
}

// A comma, optional white space and a real, in a padded line. Returns the end of
// the real, or nullptr.
[[gnu::always_inline]] inline const char* scan_next_real(const char* p, double& value) {
  if (*p != ',') return nullptr;
  ++p;
  if (is_space(*p)) p = skip_space_in_line(p);
  return scan_real_inline<true>(p, nullptr, value);
}

// The start of the line after the one holding p: one past the next line feed.
const char* next_line_start(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    // The rest of a line after its last scanned field is mostly a few bytes.
    for (int i = 0; i < 2 && p < end; ++i, p += 8) {
      const std::uint64_t word = load_word(p) ^ repeat_byte('\n');
      // The lowest byte flagged is the first zero byte: borrows only run upward.
      const std::uint64_t zero = (word - repeat_byte(1)) & ~word & repeat_byte(0x80);
      if (zero != 0) {
        const char* const nl = p + std::countr_zero(zero) / 8;
        return nl < end ? nl + 1 : end;
      }
    }
    if (p >= end) return end;
  }
  const auto* nl =
      static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  return nl ? nl + 1 : end;
}

} // namespace

const char* scan_fixnum(const char* p, const char* end, std::uint32_t& value) {
  return scan_fixnum_inline<false>(p, end, value);
}

const char* scan_real(const char* p, const char* end, double& value) {
  return scan_real_inline<false>(p, end, value);
}

int parse_fix_record(std::string_view line, fix_record& rec) {
  return parse_fields(line, rec);
}

scanned_line parse_fix_record_in_buffer(const char* p, const char* end, fix_record& rec) {
  // On a field that does not scan, the next line is looked for from the end of the
  // field before it, which is never past the line feed.
  p = skip_space_in_line(p);
  const char* q = skip_fixnum<true>(p, nullptr);
  if (!q) return {next_line_start(p, end), 0};
  if (!(p = scan_next_real(q, rec.lat))) return {next_line_start(q, end), 1};
  if (!(q = scan_next_real(p, rec.lon))) return {next_line_start(p, end), 2};
  if (!(p = scan_next_real(q, rec.eastings))) return {next_line_start(q, end), 3};
  if (!(q = scan_next_real(p, rec.northings))) return {next_line_start(p, end), 4};
  return {next_line_start(q, end), 5};
}

} // namespace rovlog
