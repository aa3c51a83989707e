#include "fix_record.hpp"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

namespace rovlog {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The C locale's white space, which the scan skips before every number.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

// Exponent values are clamped here: anything beyond already over- or underflows.
constexpr int exponent_limit = 100000;

// Powers of ten that are exact in a double.
constexpr double exact_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Decimal position of the first significant digit of an unsigned decimal token
// (0 for 1.x, -1 for 0.1x, 2 for 1xx), for telling overflow from underflow.
long first_digit_position(const char* p, const char* end) {
  long int_digits = 0;
  for (; p != end && is_digit(*p); ++p)
    if (int_digits > 0 || *p != '0') ++int_digits;
  long pos = int_digits - 1;
  if (p != end && *p == '.') {
    long zeros = 0;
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
    long e = 0;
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

} // namespace

const char* scan_fixnum(const char* p, const char* end, std::uint32_t& value) {
  bool neg = false;
  if (p != end && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  const char* digits = p;
  std::uint32_t v = 0;
  for (; p != end && is_digit(*p); ++p) v = v * 10u + static_cast<std::uint32_t>(*p - '0');
  if (p == digits) return nullptr;
  value = neg ? 0u - v : v;
  return p;
}

const char* scan_real(const char* p, const char* end, double& value) {
  bool neg = false;
  if (p != end && (*p == '+' || *p == '-')) {
    neg = *p == '-';
    ++p;
  }
  const char* token = p;

  // Up to 19 significant digits are gathered for the fast path; more send the
  // token to the general conversion.
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exp10 = 0;
  bool any_digit = false;
  for (; p != end && is_digit(*p); ++p) {
    any_digit = true;
    if (mantissa == 0 && *p == '0') continue;
    if (significant < 19)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    else
      ++exp10;
    ++significant;
  }
  if (p != end && *p == '.') {
    ++p;
    for (; p != end && is_digit(*p); ++p) {
      any_digit = true;
      if (mantissa == 0 && *p == '0') {
        --exp10;
        continue;
      }
      if (significant < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        --exp10;
      }
      ++significant;
    }
  }
  if (!any_digit) return nullptr;

  // An exponent counts only with at least one digit; "1e," is the number 1.
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool exp_neg = false;
    if (q != end && (*q == '+' || *q == '-')) {
      exp_neg = *q == '-';
      ++q;
    }
    if (q != end && is_digit(*q)) {
      int e = 0;
      for (; q != end && is_digit(*q); ++q)
        if (e < exponent_limit) e = e * 10 + (*q - '0');
      exp10 += exp_neg ? -e : e;
      p = q;
    }
  }

  double v;
#if FLT_EVAL_METHOD == 0
  // Both the mantissa and the power of ten are exact doubles, so one correctly
  // rounded multiplication or division gives the correctly rounded result.
  if (mantissa == 0) {
    v = 0;
  } else if (significant <= 15 && exp10 >= -22 && exp10 <= 22) {
    v = static_cast<double>(mantissa);
    v = exp10 < 0 ? v / exact_pow10[-exp10] : v * exact_pow10[exp10];
  } else {
    v = convert_decimal(token, p);
  }
#else
  v = mantissa == 0 ? 0.0 : convert_decimal(token, p);
#endif
  value = neg ? -v : v;
  return p;
}

void parse_fix_record(std::string_view line, fix_record& rec) {
  const char* p = line.data();
  const char* const end = p + line.size();

  std::uint32_t fixnum;
  p = scan_fixnum(skip_space(p, end), end, fixnum);
  if (!p) return;
  rec.fixnum = fixnum;

  double* const reals[] = {&rec.lat, &rec.lon, &rec.eastings, &rec.northings, &rec.dist};
  for (double* field : reals) {
    if (p == end || *p != ',') return;
    double v;
    p = scan_real(skip_space(p + 1, end), end, v);
    if (!p) return;
    *field = v;
  }
}

} // namespace rovlog
