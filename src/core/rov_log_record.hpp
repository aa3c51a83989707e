#pragma once
// The ROV log record: its fixed text, its position layouts, and the writer that
// gives the bytes printf gives for the record format.

#include "byte_io.hpp"
#include "fix_record.hpp"
#include "number_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace rovlog {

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
// than zero), whole degrees right-aligned in degree_width with spaces, the
// position_separator, and minutes with four decimals.
struct position_field {
  double fix_record::*value;
  char positive;
  char negative;
  int degree_width;
};
inline constexpr position_field latitude_field{&fix_record::lat, 'N', 'S', 2};
inline constexpr position_field longitude_field{&fix_record::lon, 'E', 'W', 3};
inline constexpr char position_separator = ' '; // between degrees and minutes

// Every record has this many comma-separated fields.
inline constexpr std::size_t record_field_count = 34;

constexpr std::size_t count_commas(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
}
static_assert(count_commas(record_head) + count_commas(record_after_lat) +
                          count_commas(record_after_lon) + count_commas(record_after_northing) +
                          count_commas(record_tail) + 1 ==
                      record_field_count &&
                  position_separator != ',',
              "the fixed text gives every record its fields");

// No record is longer than this, whatever the values (a 309-digit northing included).
constexpr std::size_t max_rov_log_record_size = 2048;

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

// A position as its field shows it, in decimal degrees, north and east positive: the
// field's whole degrees and its minutes to four decimals, with the sign of its
// letter (so a field lettered S or W for 0 gives -0). An infinity or NaN, which the
// field shows as no number, gives NaN.
double shown_degrees(double degrees);

// The text of a position field for degrees, as the record writes it: at most
// max_position_field_size bytes at out; returns their end. For latitude_field and
// longitude_field.
constexpr std::size_t max_position_field_size = 400;
template <position_field field> char* format_position_field(char* out, double degrees);

// Appends one ROV log record for rec to out.
inline void write_rov_log_record(out_buffer& out, const fix_record& rec) {
  char* p = reserve(out, max_rov_log_record_size);
  out.used = static_cast<std::size_t>(format_rov_log_record(p, rec) - out.buf.get());
}

} // namespace rovlog
