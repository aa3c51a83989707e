#pragma once

#include "fix_record.hpp"
#include "stream_io.hpp"

#include <cstddef>

namespace rovlog {

// A position in decimal degrees split into whole degrees (the integral part, with
// the value's sign) and minutes of arc (single precision, with the value's sign).
struct deg_min {
  double deg;
  float min;
};

deg_min split_deg_min(double degrees);

// No record is longer than this, whatever the values (a 309-digit northing included).
constexpr std::size_t max_rov_log_record_size = 2048;

// Writes the value as printf's "%.*f" would in the C locale: exact decimal
// expansion, ties to even, "-" for a set sign bit (so -0.001 gives "-0.00"),
// "inf"/"nan" for non-finite values. decimals is at most 4. Returns the end; out
// needs room for 330 bytes, as the digits are stored 8 bytes at a time.
char* format_fixed(char* out, double value, int decimals);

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
