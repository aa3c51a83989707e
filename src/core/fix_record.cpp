// The scanner of fix file lines: numbers read eight bytes at a time where they can
// be, each real the correctly rounded double of all its digits; the same scan over a
// line in the converter's buffer and over one that arrives in pieces.

#include "fix_record.hpp"

#include "number_text.hpp"
#include "pow10.hpp"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <bit>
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

// Exponent values are clamped here: anything beyond already over- or underflows.
constexpr std::int64_t exponent_limit = 100000;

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

// Converts an unsigned decimal token whose syntax has been checked. fast_float, not
// std::from_chars: some standard libraries (libc++ before 17, Apple's) have no
// from_chars for double, and this one rounds correctly the same way everywhere.
// It gives an infinity or zero beyond the double range, as the scan wants; should
// a later version report the range instead, the magnitude still decides.
double convert_decimal(const char* first, const char* last) {
  double v = 0;
  const auto result = fast_float::from_chars(first, last, v, fast_float::chars_format::general);
  if (result.ec == std::errc::result_out_of_range)
    return first_digit_position(first, last) > 0 ? HUGE_VAL : 0.0;
  return v;
}

constexpr std::uint64_t repeat_byte(unsigned char b) {
  return 0x0101010101010101u * b;
}

// The value of eight decimal digits, one per byte (0 to 9, the first in the lowest).
// SWAR: pairs, then fours, then all eight combined by multiplies in one 64-bit word;
// exact for byte values 0 to 9, as no lane then exceeds 10^8 < 2^32.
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

// SWAR digit test: a byte is a digit when both byte - '0' and byte + 0x46 keep the
// high bit clear; valid for all 256 byte values.
word_digits classify(std::uint64_t word) {
  const std::uint64_t values = word - repeat_byte('0');
  return {values, (values | (word + repeat_byte(0x46))) & repeat_byte(0x80)};
}

// The value of the first n digits of a classified word (n < 8). Two shifts, so that
// n == 0 shifts every byte out without an undefined shift.
std::uint64_t leading_digits_value(const word_digits& w, int n) {
  return eight_digits_value((w.values << 1) << (63 - 8 * n));
}

// Appends the run of decimal digits at p to acc (it wraps past 19 digits; callers
// count the digits), eight bytes at a time: line_block::padding makes eight bytes
// readable from any point up to the end, and its NULs end every run.
[[gnu::always_inline]] inline const char* scan_digits(const char* p, std::uint64_t& acc) {
  if constexpr (std::endian::native == std::endian::little) {
    for (;;) {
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
  } else {
    for (; is_digit(*p); ++p) acc = acc * 10 + static_cast<unsigned char>(*p - '0');
    return p;
  }
}

// The scan reads its line through one of two inputs with the same members:
//
//   peek()             the next byte; a NUL at the end of the input
//   advance()          moves past it
//   skip_space()       skips white space, but never a line feed
//   skip_digits()      skips a run of digits; false if there was none
//   begin_number()     a real starts here, after its sign
//   integer_digits(),  take the runs of digits before and after the point into
//   fraction_digits()  the number, returning how many digits they had
//   number_value(digits, exponent)
//                      the correctly rounded magnitude of the number taken, times
//                      ten to the exponent
//
// buffer_input reads a line that lies whole in the converter's padded buffer, with
// no check for its end. stream_input reads a line of any length as it arrives in
// pieces, keeping only what the value of a number needs.

struct buffer_input {
  const char* p;
  const char* token = nullptr; // the number's digits start here
  std::uint64_t mantissa = 0;  // its digits, wrapped past 19 of them
  std::int64_t exp10 = 0;      // minus the number of digits after the point

  [[gnu::always_inline]] char peek() const { return *p; }
  [[gnu::always_inline]] void advance() { ++p; }

  // In a padded buffer a line feed can only end a line, so no scan passes it.
  [[gnu::always_inline]] void skip_space() {
    if (!is_space(*p)) return;
    while (*p != '\n' && is_space(*p)) ++p;
  }

  [[gnu::always_inline]] bool skip_digits() {
    const char* const start = p;
    if constexpr (std::endian::native == std::endian::little) {
      for (;;) {
        const std::uint64_t non_digit = classify(load_word(p)).non_digit;
        if (non_digit != 0) {
          p += std::countr_zero(non_digit) / 8;
          break;
        }
        p += 8;
      }
    } else {
      while (is_digit(*p)) ++p;
    }
    return p != start;
  }

  [[gnu::always_inline]] void begin_number() {
    token = p;
    mantissa = 0;
    exp10 = 0;
  }

  [[gnu::always_inline]] std::int64_t integer_digits() {
    const char* const start = p;
    p = scan_digits(p, mantissa);
    return p - start;
  }

  [[gnu::always_inline]] std::int64_t fraction_digits() {
    const char* const start = p;
    p = scan_digits(p, mantissa);
    exp10 -= p - start;
    return p - start;
  }

  [[gnu::always_inline]] double number_value(std::int64_t digits, std::int64_t exponent) const {
    const std::int64_t e = exp10 + exponent;
    // Clinger's fast path, for at most 15 digits and |e| <= 22: the mantissa (below
    // 2^53) and 10^|e| are exact doubles, so one multiplication or division, rounded
    // to nearest as the floating-point environment is by default and never changed
    // here, is the correctly rounded result. That needs double arithmetic without
    // excess precision, which fix_record.hpp requires of every build.
    if (digits <= 15 && static_cast<std::uint64_t>(e + 22) <= 44) {
      const auto v = static_cast<double>(static_cast<std::int64_t>(mantissa)); // below 10^15
      return e < 0 ? v / exact_pow10[-e] : v * exact_pow10[e];
    }
    return convert_decimal(token, p);
  }
};

// More significant digits than any decimal needs for its correctly rounded double:
// a value halfway between two doubles has at most 767 of them. Digits beyond are
// dropped and stand in for by one non-zero digit if any of them is non-zero, which
// leaves the value on the same side of every halfway point.
constexpr int kept_digits = 800;

struct stream_input {
  line_stream& s;
  char digits[kept_digits] = {};
  int kept = 0;           // significant digits kept in digits
  bool dropped = false;   // a non-zero digit was dropped
  std::int64_t scale = 0; // the number is digits (an integer) times 10^scale

  char peek() {
    if (s.pos == s.end && !s.more(s.ctx, s.pos, s.end)) return '\0';
    return *s.pos;
  }
  void advance() { ++s.pos; }

  void skip_space() {
    for (char c; (c = peek()) != '\n' && is_space(c);) advance();
  }

  bool skip_digits() {
    bool any = false;
    for (; is_digit(peek()); advance()) any = true;
    return any;
  }

  void begin_number() {
    kept = 0;
    dropped = false;
    scale = 0;
  }

  // Leading zeros only move the point; so do digits after the point that are kept,
  // and digits before it that are dropped.
  void take(char c, bool fraction) {
    if (kept == 0 && c == '0') {
      scale -= fraction ? 1 : 0;
    } else if (kept < kept_digits) {
      digits[kept++] = c;
      scale -= fraction ? 1 : 0;
    } else {
      scale += fraction ? 0 : 1;
      dropped = dropped || c != '0';
    }
  }

  std::int64_t take_digits(bool fraction) {
    std::int64_t count = 0;
    for (char c; is_digit(c = peek()); advance(), ++count) take(c, fraction);
    return count;
  }
  std::int64_t integer_digits() { return take_digits(false); }
  std::int64_t fraction_digits() { return take_digits(true); }

  double number_value(std::int64_t, std::int64_t exponent) const {
    if (kept == 0) return 0;
    // The kept digits, a 1 for the dropped ones, and the exponent, as a decimal for
    // the general conversion. Beyond the limit the value is infinite or zero anyway.
    char text[kept_digits + 32];
    std::memcpy(text, digits, static_cast<std::size_t>(kept));
    char* t = text + kept;
    std::int64_t e = scale + exponent;
    if (dropped) {
      *t++ = '1';
      --e;
    }
    *t++ = 'e';
    e = std::clamp(e, -8 * exponent_limit, 8 * exponent_limit);
    t = std::to_chars(t, text + sizeof text, e).ptr;
    return convert_decimal(text, t);
  }
};

// What a field after a comma gave.
enum class field_scan {
  none,       // no comma and number: the scan stops before the field
  number,     // a number: the scan goes on
  last_number // a number followed by an exponent marker without digits: the scan
              // stops after the field, as the marker is no comma
};

// A comma, optional white space and a decimal real: optional sign, digits with an
// optional point (at least one digit), optional exponent with at least one digit.
// Infinities, NaNs and hexadecimal reals are not numbers here. A magnitude beyond
// the double range gives infinity, one below it zero.
template <class In> [[gnu::always_inline]] inline field_scan scan_next_real(In& in, double& value) {
  if (in.peek() != ',') return field_scan::none;
  in.advance();
  in.skip_space();
  bool neg = false;
  if (const char c = in.peek(); c == '+' || c == '-') {
    neg = c == '-';
    in.advance();
  }
  in.begin_number();
  std::int64_t digits = in.integer_digits();
  if (in.peek() == '.') {
    in.advance();
    digits += in.fraction_digits();
  }
  if (digits == 0) return field_scan::none;

  std::int64_t exponent = 0;
  field_scan result = field_scan::number;
  if ((in.peek() | 0x20) == 'e') [[unlikely]] {
    in.advance();
    bool exp_neg = false;
    if (const char c = in.peek(); c == '+' || c == '-') {
      exp_neg = c == '-';
      in.advance();
    }
    if (!is_digit(in.peek())) result = field_scan::last_number;
    for (char c; is_digit(c = in.peek()); in.advance())
      if (exponent < exponent_limit) exponent = exponent * 10 + (c - '0');
    if (exp_neg) exponent = -exponent;
  }
  const double v = in.number_value(digits, exponent);
  value = neg ? -v : v;
  return result;
}

// The scan rules, for both inputs: white space, the fix number (checked, not kept),
// then each real after a comma and optional white space, up to the last field a
// record shows, in shown_reals' order. Returns the fields scanned. Unrolled, the loop
// takes 1.4% fewer instructions a line than the reals written out (rolled, 0.4% more).
template <class In> [[gnu::always_inline]] inline int scan_shown_fields(In& in, fix_record& rec) {
  in.skip_space();
  if (const char c = in.peek(); c == '+' || c == '-') in.advance();
  if (!in.skip_digits()) return 0;
#pragma GCC unroll 4
  for (int i = 0; i < max_scanned_fields - 1; ++i) // the fix number, then i reals
    if (const field_scan r = scan_next_real(in, rec.*shown_reals[i]); r != field_scan::number)
      return 1 + i + (r == field_scan::none ? 0 : 1);
  return max_scanned_fields;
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

scanned_line parse_fix_record_in_buffer(const char* p, const char* end, fix_record& rec) {
  buffer_input in{p};
  const int fields = scan_shown_fields(in, rec);
  // The scan never passes the line feed, nor the end of the last line.
  return {next_line_start(in.p, end), fields};
}

std::int64_t scanned_fix_number(const char* line, const char* end) {
  const char* p = line;
  while (p < end && *p != '\n' && is_space(*p)) ++p;
  const char sign = p < end ? *p : '\0';
  if (sign == '+' || sign == '-') ++p;
  constexpr std::uint64_t most = std::uint64_t{1} << 63; // the magnitude of INT64_MIN
  std::uint64_t magnitude = 0;
  for (; p < end && is_digit(*p); ++p) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    magnitude = magnitude > (most - digit) / 10 ? most : magnitude * 10 + digit;
  }
  if (sign == '-') return magnitude == most ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return magnitude >= most ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

int parse_fix_record_streaming(line_stream& line, fix_record& rec) {
  stream_input in{line};
  return scan_shown_fields(in, rec);
}

char* shorten_long_line(line_stream& line, char* out) {
  // Its fix number is read from its first piece, which fills a block buffer: the
  // whole number, but for digits past a buffer (128 KiB in a run).
  const std::int64_t fix_number = scanned_fix_number(line.pos, line.end);
  fix_record rec;
  const int fields = parse_fix_record_streaming(line, rec);
  return write_short_line(out, rec, fields, fix_number);
}

char* write_short_line(char* out, const fix_record& rec, int fields, std::int64_t fix_number) {
  if (fields > 0) out = std::to_chars(out, out + 20, fix_number).ptr; // 20 digits and sign
  for (int i = 0; i + 1 < fields; ++i) {
    *out++ = ',';
    const double v = rec.*shown_reals[i];
    // A decimal that reads back to the same double; -0 for negative zero.
    if (std::isinf(v))
      out = v < 0 ? put_text(out, "-1e400") : put_text(out, "1e400");
    else
      out = put_shortest(out, v);
  }
  *out++ = '\n';
  return out;
}

} // namespace rovlog
