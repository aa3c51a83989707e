// The scan rules as a table of lines, each run through every path the converter
// scans a line by: in place in its buffer, streamed a byte at a time as a line
// longer than a block is, and through the whole conversion in small blocks.

#include "convert.hpp"
#include "fix_record.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using rovlog::fix_record;

// Every line is scanned into a record that already holds these values, so a field
// the line does not supply shows as unchanged.
constexpr fix_record before{99, 11.0, 22.0, 33.0, 44.0, 55.0};
constexpr char before_line[] = "99,11,22,33,44,55\n";

struct shown {
  double lat, lon, eastings, northings;
};
constexpr shown unchanged{11, 22, 33, 44};

struct scan_case {
  std::string line;
  int fields; // the fix number counts; at most the five a record shows
  shown want;
};

std::string describe(int fields, const fix_record& r) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d fields {%a, %a, %a, %a}", fields, r.lat, r.lon, r.eastings,
                r.northings);
  return buf;
}

std::string quoted(const std::string& line) {
  return line.size() <= 120
             ? '"' + line + '"'
             : '"' + line.substr(0, 60) + "\"... (" + std::to_string(line.size()) + " bytes)";
}

fix_record wanted(const scan_case& c) {
  return {before.fixnum, c.want.lat, c.want.lon, c.want.eastings, c.want.northings, before.dist};
}

bool same_shown(const fix_record& a, const fix_record& b) {
  using reference::same_bits;
  return same_bits(a.lat, b.lat) && same_bits(a.lon, b.lon) && same_bits(a.eastings, b.eastings) &&
         same_bits(a.northings, b.northings);
}

std::string record(const fix_record& r) {
  char buf[rovlog::max_rov_log_record_size];
  return {buf, rovlog::format_rov_log_record(buf, r)};
}

// The line, one byte per piece.
struct byte_pieces {
  const std::string& text;
  std::size_t next = 0;
};

bool next_byte(void* ctx, const char*& pos, const char*& end) {
  auto& s = *static_cast<byte_pieces*>(ctx);
  if (s.next == s.text.size()) return false;
  pos = s.text.data() + s.next++;
  end = pos + 1;
  return true;
}

struct string_source {
  const std::string& text;
  std::size_t piece;
  std::size_t pos = 0;
};

rovlog::read_result read_string(void* ctx, char* buf, std::size_t size) {
  auto& s = *static_cast<string_source*>(ctx);
  const std::size_t n = std::min({s.piece, size, s.text.size() - s.pos});
  s.text.copy(buf, n, s.pos);
  s.pos += n;
  return {n, 0};
}

int append(void* ctx, const char* data, std::size_t size) {
  static_cast<std::string*>(ctx)->append(data, size);
  return 0;
}

std::string convert(const std::string& input, std::size_t read_block, std::size_t piece) {
  string_source src{input, piece};
  std::string out;
  const auto r = rovlog::convert_stream({&src, read_string}, {&out, append},
                                        {.read_block = read_block, .threads = 1});
  EXPECT_EQ(r.status, rovlog::convert_status::ok);
  return out;
}

void check_scan(const scan_case& c) {
  SCOPED_TRACE("line " + quoted(c.line));
  const fix_record want = wanted(c);
  const std::size_t nl = c.line.find('\n');
  const std::size_t line_end = nl == std::string::npos ? c.line.size() : nl + 1;

  // In place in the converter's buffer.
  const std::string buffer = c.line + std::string(rovlog::line_block::padding, '\0');
  fix_record rec = before;
  const rovlog::scanned_line in_buffer =
      rovlog::parse_fix_record_in_buffer(buffer.data(), buffer.data() + c.line.size(), rec);
  EXPECT_TRUE(in_buffer.fields == c.fields && same_shown(rec, want))
      << "in buffer: " << describe(in_buffer.fields, rec) << "\nwant " << describe(c.fields, want);
  EXPECT_EQ(in_buffer.next - buffer.data(), static_cast<std::ptrdiff_t>(line_end));

  // Streamed a byte at a time: every number split at every byte.
  byte_pieces pieces{c.line};
  rovlog::line_stream stream{c.line.data(), c.line.data(), &pieces, next_byte};
  rec = before;
  const int streamed = rovlog::parse_fix_record_streaming(stream, rec);
  EXPECT_TRUE(streamed == c.fields && same_shown(rec, want))
      << "streamed: " << describe(streamed, rec) << "\nwant " << describe(c.fields, want);
  EXPECT_LE(pieces.next, line_end) << "the streamed scan went past the line feed";

  // The whole conversion, after a line that sets every field: with blocks far
  // shorter than the line, which then streams through them, and with one block.
  const std::string input = before_line + c.line;
  const std::string whole = convert(input, std::size_t{1} << 20, SIZE_MAX);
  const std::string want_start = record(before) + (c.line.empty() ? "" : record(want));
  EXPECT_EQ(whole.substr(0, want_start.size()), want_start);
  for (const std::size_t block : {4u, 64u}) {
    EXPECT_EQ(convert(input, block, block == 4 ? 1 : 7), whole) << "blocks of " << block;
  }
}

TEST(ScanFixRecord, ScanRules) {
  const scan_case cases[] = {
      // Whole lines.
      {"7,45.5,-73.25,512.25,734.5,3.2\n", 5, {45.5, -73.25, 512.25, 734.5}},
      {"7,45.5,-73.25,512.25,734.5,3.2", 5, {45.5, -73.25, 512.25, 734.5}},
      {"7,45.5,-73.25,512.25,734.5,3.2\r\n", 5, {45.5, -73.25, 512.25, 734.5}},
      {"7, 45.5,\t-73.25,  512.25,\r734.5,\v3.2  \n", 5, {45.5, -73.25, 512.25, 734.5}},
      {" \t7,45.5,-73.25,512.25,734.5,3.2\n", 5, {45.5, -73.25, 512.25, 734.5}},
      {"7,1,2,3,4,5,6,7\n", 5, {1, 2, 3, 4}},
      {"7,1,2,3,4,5junk\n", 5, {1, 2, 3, 4}},
      {"7,1,2,3,4junk\n", 5, {1, 2, 3, 4}}, // the distance is not looked at
      {"+7,+45.5,+1,+2,+3,+4\n", 5, {45.5, 1, 2, 3}},
      {"-0,-0,-0.0,0,-0e5,0\n", 5, {-0.0, -0.0, 0, -0.0}},
      {"7,.5,5.,-.5,+.5e1,1E2\n", 5, {0.5, 5, -0.5, 5}},
      {"4294967297,1,2,3,4,5\n", 5, {1, 2, 3, 4}},
      {"-1,1,2,3,4,5\n", 5, {1, 2, 3, 4}},
      // Lines that supply nothing.
      {"", 0, unchanged},
      {"\n", 0, unchanged},
      {"\r\n", 0, unchanged},
      {"Fix,Lat,Lon,Easting,Northing,Dist\n", 0, unchanged},
      {",45.5,-73.25,512.25,734.5,3.2\n", 0, unchanged},
      {"+,45.5,-73.25,512.25,734.5,3.2\n", 0, unchanged},
      {"x7,45.5,-73.25,512.25,734.5,3.2\n", 0, unchanged},
      {" \n7,45.5,-73.25,512.25,734.5,3.2\n", 0, unchanged}, // white space stops at a line end
      // Lines that stop part way; the fields before the stop are kept.
      {"7 ,45.5,-73.25,512.25,734.5,3.2\n", 1, unchanged},
      {"12,45.5,-73.25\n", 3, {45.5, -73.25, 33, 44}},
      {"1.5,45.5,-73.25,512.25,734.5,3.2\n", 1, unchanged},
      {"7,45.5 ,-73.25,512.25,734.5,3.2\n", 2, {45.5, 22, 33, 44}},
      {"7,45.5,-73.25,512.25,734.5\t,3.2\n", 5, {45.5, -73.25, 512.25, 734.5}},
      {"7,,-73.25,512.25,734.5,3.2\n", 1, unchanged},
      {"7,.,1,2,3,4\n", 1, unchanged},
      {"7,-,1,2,3,4\n", 1, unchanged},
      {"7,- 1,2,3,4\n", 1, unchanged},
      {"7;45.5;-73.25\n", 1, unchanged},
      {std::string("7,45.5\0,1,2,3,4\n", 16), 2, {45.5, 22, 33, 44}},
      {std::string("7,\0"
                   "45.5,1,2,3,4\n",
                   16),
       1, unchanged},
      {"7,45.5\n,1,2,3,4\n", 2, {45.5, 22, 33, 44}},
      {"7,\n45.5,1,2,3,4\n", 1, unchanged},
      // An exponent marker needs digits; without them the number ends before it.
      {"7,1e,2,3,4,5\n", 2, {1, 22, 33, 44}},
      {"7,1e+,2,3,4,5\n", 2, {1, 22, 33, 44}},
      {"7,1e-,2,3,4,5\n", 2, {1, 22, 33, 44}},
      {"7,2E-x,2,3,4,5\n", 2, {2, 22, 33, 44}},
      {"7,1,2,3,4e", 5, {1, 2, 3, 4}},
      {"7,1e2,2.5e-1,-3E+2,4e0,5\n", 5, {100, 0.25, -300, 4}},
      // Only plain decimal reals: no infinities, NaNs or hexadecimal reals.
      {"7,inf,2,3,4,5\n", 1, unchanged},
      {"7,1,-nan,3,4,5\n", 2, {1, 22, 33, 44}},
      {"7,1,2,Infinity,4,5\n", 3, {1, 2, 33, 44}},
      {"7,0x1p3,2,3,4,5\n", 2, {0, 22, 33, 44}},
      {"7,-0X10,2,3,4,5\n", 2, {-0.0, 22, 33, 44}},
      // Beyond the double range: infinity or zero, as strtod gives; subnormals exact.
      {"7,1e400,-1e400,1e-400,-1e-400\n", 5, {HUGE_VAL, -HUGE_VAL, 0, -0.0}},
      {"7,1.7976931348623158e308,2e-324,3e-324,0.0000e999999999999\n",
       5,
       {0x1.fffffffffffffp+1023, 0, 0x1p-1074, 0}},
      {"7,1.7976931348623159e308,123456789012345678901234567890e-400,"
       "0.000000000000000000001e330,4e-324\n",
       5,
       {HUGE_VAL, 0, HUGE_VAL, 0x1p-1074}},
      // Long and halfway decimals round correctly.
      {"7,0.1000000000000000055511151231257827021181583404541015625,"
       "123456789012345678901234567890,9007199254740993,2.2250738585072011e-308\n",
       5,
       {0.1, 123456789012345678901234567890.0, 9007199254740992.0, 2.2250738585072011e-308}},
      {"7,00000000000000000000045.5000000000000000000000,1e-310\n", 3, {45.5, 1e-310, 33, 44}},
  };
  for (const scan_case& c : cases) check_scan(c);
}

// Lines longer than any block: nothing of them is held whole, yet each number is
// the correctly rounded double of all its digits.
TEST(ScanFixRecord, LongLines) {
  const std::string zeros(10000, '0');
  const std::string spaces(100000, ' ');
  const std::string tail(100000, 'x');
  const scan_case cases[] = {
      // 2^53 + 1 is halfway between two doubles: the last of 10,000 digits decides.
      {"7,9007199254740993." + zeros + "\n", 2, {9007199254740992.0, 22, 33, 44}},
      {"7,9007199254740993." + zeros + "1\n", 2, {9007199254740994.0, 22, 33, 44}},
      {"7,1,-9007199254740993" + zeros + "e-10000\n", 3, {1, -9007199254740992.0, 33, 44}},
      {"7,1,-9007199254740993" + zeros + "1e-10001\n", 3, {1, -9007199254740994.0, 33, 44}},
      // Leading zeros and long exponents only move the point.
      {"7,1,2,0." + zeros + "5e10001,4\n", 5, {1, 2, 5, 4}},
      {"7,1,2," + zeros + "5." + zeros + "e-1,4\n", 5, {1, 2, 0.5, 4}},
      {"7,1e" + zeros + "3,2\n", 3, {1000, 2, 33, 44}},
      {"7,1e" + std::string(10000, '9') + ",-1e-" + std::string(10000, '9') + "\n",
       3,
       {HUGE_VAL, -0.0, 33, 44}},
      {"-" + std::string(10000, '7') + ",1,2,3,4\n", 5, {1, 2, 3, 4}},
      // Long runs of white space before a number.
      {"7," + spaces + "45.5," + std::string(100000, '\t') + "-73.25,1,2\n",
       5,
       {45.5, -73.25, 1, 2}},
      {spaces + "7," + spaces + "x,1,2,3\n", 1, unchanged},
      // A long tail after the last field, or after where the scan stopped; the lines
      // after it are read as usual.
      {"7,1,2,3,4,5" + tail + "\n8,5,6\n", 5, {1, 2, 3, 4}},
      {"7,45.5 " + zeros + ",1,2\n9,3\n", 2, {45.5, 22, 33, 44}},
      // The last line of the file, with no line feed.
      {"7,1,2,3,4,5" + tail, 5, {1, 2, 3, 4}},
      {"7,1,2,3." + zeros, 4, {1, 2, 3, 44}},
      {tail, 0, unchanged},
  };
  for (const scan_case& c : cases) check_scan(c);
}

} // namespace
