#pragma once
// The ROV log record: its fixed text, the degree and minute split, and the writer
// that gives the bytes printf gives for the record format.

#include "byte_io.hpp"
#include "fix_record.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace rovlog {

// A position in decimal degrees split into whole degrees (the integral part, with
// the value's sign) and minutes of arc (single precision, with the value's sign).
struct deg_min {
  double deg;
  float min;
};

deg_min split_deg_min(double degrees);

// The fixed text of every record, around its four values (latitude, longitude,
// northing, easting): the first two fields and the same date and time (month 5, day
// 23, year 18, 13:18, each printed at width 2), and the fixed fields after them.
inline constexpr char record_head[] = "NONE,Version=2, 5-23-18 13:18:00.0,";
inline constexpr char record_after_lat[] = ",";
inline constexpr char record_after_lon[] = ",0.00,";
inline constexpr char record_after_northing[] = ",";
inline constexpr char record_tail[] =
    ",0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,"
    "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n";

// A position field: the hemisphere letter (the positive one only for values greater
// than zero), whole degrees right-aligned in degree_width with spaces, the separator,
// and minutes with four decimals.
struct position_field {
  double fix_record::*value;
  char positive;
  char negative;
  int degree_width;
  char separator; // between degrees and minutes
};
inline constexpr position_field latitude_field{&fix_record::lat, 'N', 'S', 2, ' '};
inline constexpr position_field longitude_field{&fix_record::lon, 'E', 'W', 3, ' '};

// Every record has this many comma-separated fields, the last one this tag.
inline constexpr std::size_t record_field_count = 34;
inline constexpr char record_tag[] = "ROV_LOG";

constexpr std::size_t count_commas(const char* text) {
  std::size_t n = 0;
  for (; *text != '\0'; ++text) n += *text == ',' ? 1 : 0;
  return n;
}
static_assert(count_commas(record_head) + count_commas(record_after_lat) +
                          count_commas(record_after_lon) + count_commas(record_after_northing) +
                          count_commas(record_tail) + 1 ==
                      record_field_count &&
                  latitude_field.separator != ',' && longitude_field.separator != ',',
              "the fixed text gives every record its fields");

// Whether text starts with a whole ROV log record: a first line, ended by a line
// feed (a carriage return before it allowed), of record_field_count comma-separated
// fields, the last one record_tag. That is the layout, whatever the values: a log
// written by another program counts as well, and so does a log cut short after its
// first line. A UTF-8 byte-order mark may come first.
bool starts_with_rov_log_record(std::string_view text);

// No record is longer than this, whatever the values (a 309-digit northing included).
constexpr std::size_t max_rov_log_record_size = 2048;

// The pieces of a record, each written as printf writes its conversion in the C
// locale. Each returns the end of what it wrote and may store up to 8 bytes past it.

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

// "%*.0f" of non-negative whole degrees of any size, infinity and NaN included:
// right-aligned in width, padded with spaces. out needs room for 330 bytes.
char* format_padded_integral(char* out, double integral, int width);

// "%.4f" of non-negative minutes (0 to 60, or NaN).
char* format_minutes(char* out, float minutes);

// "%.2f" of eastings and northings: exact decimal expansion, ties to even, "-" for a
// set sign bit (so -0.001 gives "-0.00"), "inf"/"nan" for non-finite values. out
// needs room for 330 bytes. format_hundredths splits off the fraction and rounds it
// once where that is exact, and hands every other value to format_hundredths_exact,
// which rounds in integers and serves any double.
char* format_hundredths(char* out, double value);
char* format_hundredths_exact(char* out, double value);

// Writes text without its terminating NUL.
template <std::size_t N> char* put_text(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// The record in order: the fixed text and, between, the values written by `values`:
// position<field>(out) for latitude and longitude, hundredths<value>(out) ("%.2f")
// for northing and easting. Every writer of the record composes it here, so that its
// text and order are set in this one place. A writer whose may_decline is true
// returns nullptr for a value it does not serve, and the record is then declined:
// nullptr, with the bytes at out left unspecified.
template <typename values>
[[gnu::always_inline]] inline char* compose_rov_log_record(char* out, values& v) {
  out = put_text(out, record_head);
  out = v.template position<latitude_field>(out);
  if constexpr (values::may_decline)
    if (out == nullptr) return nullptr;
  out = put_text(out, record_after_lat);
  out = v.template position<longitude_field>(out);
  if constexpr (values::may_decline)
    if (out == nullptr) return nullptr;
  out = put_text(out, record_after_lon);
  out = v.template hundredths<&fix_record::northings>(out);
  if constexpr (values::may_decline)
    if (out == nullptr) return nullptr;
  out = put_text(out, record_after_northing);
  out = v.template hundredths<&fix_record::eastings>(out);
  if constexpr (values::may_decline)
    if (out == nullptr) return nullptr;
  return put_text(out, record_tail);
}

// Formats the ROV log record for rec, line feed included, into out, which has room
// for max_rov_log_record_size bytes (the longest record, with room to spare for
// digits stored 8 bytes at a time). Returns the end of the record.
char* format_rov_log_record(char* out, const fix_record& rec);

// Appends one ROV log record for rec to out.
inline void write_rov_log_record(out_buffer& out, const fix_record& rec) {
  char* p = reserve(out, max_rov_log_record_size);
  out.used = static_cast<std::size_t>(format_rov_log_record(p, rec) - out.buf.get());
}

} // namespace rovlog
