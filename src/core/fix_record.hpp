#pragma once
// The fix record and its scanner: the rules by which a line of the fix file updates
// the one record a run keeps, in the converter's buffer and streamed in pieces.

#include "block_reader.hpp"

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <iterator>

// Every double and float operation must round to its own type, as the exact scan
// and the minutes' single precision count on: no excess precision, such as the x87
// unit's on 32-bit x86 without SSE2.
static_assert(FLT_EVAL_METHOD == 0, "rovlog needs arithmetic without excess precision "
                                    "(FLT_EVAL_METHOD 0): on 32-bit x86 build with "
                                    "-msse2 -mfpmath=sse");

namespace rovlog {

// One position fix. A run keeps a single instance: each line overwrites only the
// fields it supplies, so a short or unreadable line repeats what came before it.
// The fix number and the distance are fields of a fix, so the record holds them, but
// a ROV log record shows neither: the scan checks the fix number and leaves both as
// they are, and nothing reads them.
struct fix_record {
  std::uint32_t fixnum = 0; // never stored by the scan, never read
  double lat = 0;
  double lon = 0;
  double eastings = 0;
  double northings = 0;
  double dist = 0; // never scanned, never read
};

// The scan of a line: the six comma-separated numbers
// "fixnum,lat,lon,eastings,northings,dist", left to right. Each number may be
// preceded by white space; each of the first five must be followed at once by a
// comma. The fix number is a decimal integer (optional sign, one or more digits);
// the others are decimal reals (optional sign, digits with an optional point, at
// least one digit, optional exponent with at least one digit), each the correctly
// rounded double of all its digits; a magnitude beyond the double range gives
// infinity, one below it zero. Infinities, NaNs and hexadecimal reals are not
// numbers. The scan stops at the first field that does not convert; the fields
// converted before it are stored, the rest keep their values. Nothing is ever
// rejected or reported.
//
// The converter keeps only what a ROV log record shows: the fix number is checked
// but not stored, and the distance, the last field, is not looked at. So at most
// max_scanned_fields fields are scanned (counted from the fix number), and a line
// that supplies them all shows nothing of the lines before it.
// The scan and the short line follow shown_reals, in the line's order. To show another
// field: add it here, place it in compose_rov_log_record (rov_log_record.hpp), and give
// the fast path (fast_line_kernel.hpp) its lane or let it decline such lines.
inline constexpr double fix_record::*shown_reals[] = {
    &fix_record::lat, &fix_record::lon, &fix_record::eastings, &fix_record::northings};
constexpr int max_scanned_fields = 1 + static_cast<int>(std::size(shown_reals));

// A line reads as a fix when the scan gets at least its fix number, latitude and
// longitude.
constexpr bool reads_as_fix(int fields) {
  return fields >= 3;
}

// What one line's record was written from, for a conversion's watch that asks
// (convert.hpp): the record's latitude and longitude (the values its position fields
// show) and their shown_degrees (rov_log_record.hpp: the positions as the fields show
// them, which the fast path has nearly made), the fields the line gave
// (scanned_line::fields: fewer than max_scanned_fields for a line that gave no whole
// fix) and where the line starts in its block's text.
struct line_values {
  double lat;
  double lon;
  double shown_lat;
  double shown_lon;
  std::uint32_t start; // bytes from the block's text.begin (blocks are below 4 GiB)
  int fields;
};

struct scanned_line {
  const char* next; // where the next line starts
  int fields;       // fields scanned, the fix number included
};

// Scans the line that starts at p, in a line_block that ends at end, and finds where
// the next line starts.
scanned_line parse_fix_record_in_buffer(const char* p, const char* end, fix_record& rec);

// The fix number of a line whose scan gave a field or more, from line on, before
// end: its first field as an integer, held at the ends of the 64-bit range beyond
// them. The scan checks it but keeps nothing, as no record shows it; the page names
// the first and the last.
std::int64_t scanned_fix_number(const char* line, const char* end);

// Scans a line of any length as its pieces arrive, in constant memory, by the same
// rules as parse_fix_record_in_buffer. Stops where the scan stops (never past a line
// feed) and returns the fields scanned.
int parse_fix_record_streaming(line_stream& line, fix_record& rec);

// Writes a short line, line feed included, that scans to the same fields as a line
// that gave rec and fields: the fix number, then each real as the shortest decimal
// that reads back to the same double (an infinity as 1e400), stopping where that
// line stopped, in at most max_short_line_size bytes. Returns the end.
char* write_short_line(char* out, const fix_record& rec, int fields, std::int64_t fix_number);

// The block reader's long_line_shortener: scans a line of any length as it streams
// through and writes the short line that scans the same.
char* shorten_long_line(line_stream& line, char* out);

} // namespace rovlog
