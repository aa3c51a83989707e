#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rovlog {

// One position fix. A run keeps a single instance: each line overwrites only the
// fields it supplies, so a short or unreadable line repeats what came before it.
struct fix_record {
  std::uint32_t fixnum = 0;
  double lat = 0;
  double lon = 0;
  double eastings = 0;
  double northings = 0;
  double dist = 0;
};

// Scans one line (its line end may be included) as the six comma-separated numbers
// "fixnum,lat,lon,eastings,northings,dist", left to right. Each number may be
// preceded by white space; each of the first five must be followed at once by a
// comma. The scan stops at the first field that does not convert; the fields
// converted before it are stored, the rest keep their values. Text after the sixth
// number is ignored. Nothing is ever rejected or reported. Returns the number of
// fields converted, 0 to 6.
int parse_fix_record(std::string_view line, fix_record& rec);

// Bytes that must be readable after the end of the lines handed to
// parse_fix_record_in_buffer.
constexpr std::size_t line_padding = 8;

struct scanned_line {
  const char* next; // where the next line starts
  int fields;       // fields scanned, the fix number included
};

// parse_fix_record for the converter's buffer of lines: scans the line that starts
// at p, where every line but the last one before end ends in a line feed, and finds
// where the next line starts. It converts only what a ROV log record shows: the fix
// number is checked but not stored, and the distance, the last field, is not looked
// at, so fields is at most 5. The line_padding bytes after end must be readable, the
// first of them a NUL; runs of digits are then scanned without checking for the end.
scanned_line parse_fix_record_in_buffer(const char* p, const char* end, fix_record& rec);

// The fields scanned from a line that supplies every field a ROV log record shows:
// from then on the record shows nothing of the lines before it.
constexpr int shown_fields = 5;

// Scans a decimal real at p: optional sign, digits with an optional point (at least
// one digit), optional exponent with at least one digit. Infinities, NaNs and
// hexadecimal reals are not numbers here. The value is the correctly rounded double;
// a magnitude beyond the double range gives infinity, one below it zero.
// Returns the end of the number, or nullptr when no number starts at p.
const char* scan_real(const char* p, const char* end, double& value);

// Scans a decimal integer at p: optional sign and one or more digits. The value is
// kept modulo 2^32. Returns the end of the number, or nullptr when there is none.
const char* scan_fixnum(const char* p, const char* end, std::uint32_t& value);

} // namespace rovlog
