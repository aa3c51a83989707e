// The fast path for common lines: the lines it takes and those it leaves, checked
// against the general scanner and writer; its small arithmetic helpers over their
// whole domains; and the conversion with and without it.

#include "fast_line.hpp"

#include "block_reader.hpp"
#include "conversion_check.hpp"
#include "convert.hpp"
#include "fast_line_arith.hpp"
#include "fix_record.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using rovlog::fix_record;

// What the fast path did with the line at the start of a buffer: the line, then
// `after` (enough lines for its reach), and nothing more, so that a sanitizer sees
// any read past the lines.
struct line_result {
  bool taken;
  fix_record rec;
  std::ptrdiff_t next; // where the next line starts, if taken
  std::string record;  // what it wrote
};

const fix_record before{99, 11, 22, 33, 44, 55};

int append(void* ctx, const char* data, std::size_t size) {
  static_cast<std::string*>(ctx)->append(data, size);
  return 0;
}

line_result convert_fast(const std::string& line,
                         const std::string& after = std::string(80, '\n')) {
  const std::string lines = line + after;
  const auto buffer = std::make_unique<char[]>(lines.size());
  lines.copy(buffer.get(), lines.size());
  const char* const end = buffer.get() + lines.size();
  fix_record rec = before;
  std::string written;
  // Room for one record: the fast path stops after the line.
  rovlog::out_buffer out =
      rovlog::make_out_buffer({&written, append}, rovlog::max_rov_log_record_size);
  std::uint64_t counted = 0;
  const char* const next = rovlog::convert_fast_lines(buffer.get(), end, rec, out, counted);
  rovlog::flush(out);
  const bool taken = next != buffer.get();
  EXPECT_EQ(counted, taken ? 1u : 0u) << "lines counted";
  return {taken, rec, taken ? next - buffer.get() : -1, written};
}

// The general scan of the same line in the same buffer, and the record it gives.
line_result convert_general(const std::string& line,
                            const std::string& after = std::string(80, '\n')) {
  const std::string buffer = line + after + std::string(rovlog::line_block::padding, '\0');
  const char* const end = buffer.data() + line.size() + after.size();
  fix_record rec = before;
  const rovlog::scanned_line scanned = rovlog::parse_fix_record_in_buffer(buffer.data(), end, rec);
  char record[rovlog::max_rov_log_record_size];
  return {scanned.fields == rovlog::max_scanned_fields, rec, scanned.next - buffer.data(),
          std::string(record, rovlog::format_rov_log_record(record, rec))};
}

class FastLine : public ::testing::Test {
protected:
  void SetUp() override {
    if (!rovlog::fast_line_supported()) GTEST_SKIP() << "no fast scan on this processor";
  }
};

// Lines of the common shape, with the values the fast path serves and those it
// hands to the general writer.
std::vector<std::string> common_lines() {
  const std::string fifth_comma_last = std::string(55, '7') + ",1,2,3,4,";
  EXPECT_EQ(fifth_comma_last.find_last_of(','), rovlog::fast_line_window - 1);
  return {
      "7,45.5,-73.25,512.25,734.5,3.2\n",
      "1,-33.85234172,151.210890,334817.42,6252861.850,0.0\r\n",
      "-7,-0,0.,.5,-.5,anything\n",
      "123456789012345678901234,1,2,3,4,\n",                       // the fix number is only checked
      "1,123456789012345,0.00000000000001,-99999999999999.9,1,\n", // 15 digits
      "1,1.23456789012345,-12345678901234.5,1,2,\n",
      "1,335487.875,-0.125,0.005,99999999999999.9,\n", // binary halves, ties
      "1,45.0005208333333,-12.0026041666667,1,2,\n",   // minutes that are ties: to even
      // Northing and easting: exact halves to even, halves of the text that are not
      // of the double, carries, 13 and 14 integral digits, zeros and signs.
      "1,2,3,335487.875,-0.125,\n",
      "1,2,3,2.675,-1.005,\n",
      "1,2,3,0.135,1.00500,\n",
      "1,2,3,99.995,-9.9999,\n",
      "1,2,3,9999999999999.9,99999999999999.9,\n",
      "1,2,3,1234567890123,-12345678901234,\n",
      "1,2,3,-0,-0.001,\n",
      "1,2,3,007.5,.25,\n",
      "1,2,3,.25,-00.5,\n",
      "1,2,3,0.5,-0.0,\n",
      "1,2,3,12.3,4.,\n",
      "1,000000000000001,-000000.000000001,10,2,\n",
      "1,1,2,3,4," + std::string(200, 'x') + "\n", // the line feed past the window
      fifth_comma_last + "\n",
  };
}

// Lines of the common shape: the same reals, record and next line as the general
// path.
TEST_F(FastLine, TakesCommonLinesAsTheGeneralScan) {
  for (const std::string& line : common_lines()) {
    SCOPED_TRACE(line);
    const line_result fast = convert_fast(line);
    const line_result general = convert_general(line);
    ASSERT_TRUE(fast.taken);
    EXPECT_TRUE(general.taken);
    EXPECT_TRUE(reference::same_reals(fast.rec, general.rec));
    EXPECT_EQ(fast.next, general.next);
    fix_record theirs = before;
    reference::parse_fix_record(line, theirs);
    EXPECT_TRUE(conversion_check::fast_and_general_agree(fast.record, general.record,
                                                         reference::rov_log_record(theirs)));
  }
}

// The records of those lines are the ones printf gives.
TEST_F(FastLine, WritesPrintfsRecordsOfCommonLines) {
  for (const std::string& line : common_lines()) {
    SCOPED_TRACE(line);
    const line_result fast = convert_fast(line);
    ASSERT_TRUE(fast.taken);
    EXPECT_EQ(fast.record, reference::rov_log_record(fast.rec));
  }
}

// Where two records of the same values first differ: the field's number and what it
// shows, and its text in each; empty if they are the same.
std::string first_different_field(const std::string& fast, const std::string& general) {
  const auto split = [](const std::string& record) {
    std::vector<std::string> fields(1);
    for (char c : record) {
      if (c == ',')
        fields.emplace_back();
      else
        fields.back() += c;
    }
    return fields;
  };
  const std::vector<std::string> a = split(fast);
  const std::vector<std::string> b = split(general);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(none)";
    const std::string y = i < b.size() ? b[i] : "(none)";
    if (x == y) continue;
    const char* shows = i == 3   ? "latitude"
                        : i == 4 ? "longitude"
                        : i == 6 ? "northing"
                        : i == 7 ? "easting"
                                 : "fixed text";
    std::string where = "field " + std::to_string(i);
    where += " (";
    where += shows;
    where += "): fast \"" + x;
    where += "\", general \"" + y;
    return where + "\"";
  }
  return "";
}

// The fast path's record is the general writer's, field by field, for positions of
// every width of degrees and minutes and both hemispheres, and eastings and northings
// of every length: whatever the layout of the record, the two writers agree on it.
TEST_F(FastLine, WritesTheGeneralWritersRecord) {
  std::mt19937_64 rng{28};
  const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  };
  const auto position = [&] {
    std::string s = below(2) == 0 ? "-" : "";
    s += std::to_string(below(1000) / (below(3) == 0 ? 1 : below(2) == 0 ? 10 : 100));
    return s + "." + digits(1 + below(10));
  };
  const auto metres = [&] {
    const int integral = 1 + below(13);
    std::string s = below(4) == 0 ? "-" : "";
    s += static_cast<char>('1' + below(9));
    s += digits(integral - 1);
    return s + "." + digits(below(16 - integral));
  };
  int failures = 0;
  for (int i = 0; i < 20000 && failures < 10; ++i) {
    std::string line = std::to_string(i);
    for (const std::string& real : {position(), position(), metres(), metres()}) line += "," + real;
    line += ",0\n";
    const line_result fast = convert_fast(line);
    if (!fast.taken) continue;
    const std::string differs = first_different_field(fast.record, convert_general(line).record);
    if (!differs.empty()) {
      ADD_FAILURE() << line << differs;
      ++failures;
    }
  }
}

// Any other line is left to the general path, with the record untouched and nothing
// written.
TEST_F(FastLine, LeavesOtherLinesUntouched) {
  const std::string lines[] = {
      "1,1234567890123456,2,3,4,\n", // 16 digits
      "1,2,3,4,0.1234567890123456,\n",
      "1,1e5,2,3,4,\n",
      "1, 2,3,4,5,\n",
      " 1,2,3,4,5,\n",
      "1,\t2,3,4,5,\n",
      "1,+2,3,4,5,\n",
      "+1,2,3,4,5,\n",
      "1,2,3,4,5\n", // no fifth comma
      "1,2,3,4\n",
      "1,2,3,4,5 ,\n",
      "1.5,2,3,4,5,\n",
      "1,1.2.3,3,4,5,\n",
      "1,2,3,4,.5.,\n",
      "1,,3,4,5,\n",
      "1,2,3,4,,\n",
      ",1,2,3,4,\n",
      "1,-,3,4,5,\n",
      "1,.,3,4,5,\n",
      "1,-.,3,4,5,\n",
      "1,--5,3,4,5,\n",
      "1,5-3,3,4,5,\n",
      "-,2,3,4,5,\n",
      "1,2/3,3,4,5,\n",
      "1,inf,3,4,5,\n",
      "1,0x10,3,4,5,\n",
      std::string("1,2\0,3,4,5,\n", 12),
      "1,2,3,4,\xB5\n",
      std::string(56, '7') + ",1,2,3,4,\n", // the fifth comma past the window
      "\n1,2,3,4,5,\n",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const line_result fast = convert_fast(line);
    EXPECT_FALSE(fast.taken);
    EXPECT_TRUE(reference::same_reals(fast.rec, before));
    EXPECT_EQ(fast.record, "");
  }
}

// A line that starts less than the fast path's reach before the end of the lines is
// left to the general path, even when it is the last one and has no line feed.
TEST_F(FastLine, LeavesLinesNearTheEnd) {
  const std::string line = "1,2,3,4,5,6\n";
  EXPECT_FALSE(
      convert_fast(line, std::string(rovlog::fast_line_reach - line.size() - 1, '\n')).taken);
  const line_result last =
      convert_fast(line, std::string(rovlog::fast_line_reach - line.size(), 'x'));
  EXPECT_TRUE(last.taken);
  EXPECT_EQ(last.next, static_cast<std::ptrdiff_t>(line.size()));
  // The furthest reads: the northing at the end of the window, 16 bytes from it.
  const std::string far = std::string(55, '7') + ",1,2,3,4,\n";
  EXPECT_TRUE(convert_fast(far, std::string(rovlog::fast_line_reach - far.size(), '\n')).taken);
  // The last line, without a line feed, ends at the end.
  const std::string unfinished = "1,2,3,4,5," + std::string(rovlog::fast_line_reach - 10, '6');
  EXPECT_EQ(convert_fast(unfinished, "").next, static_cast<std::ptrdiff_t>(unfinished.size()));
}

#ifdef ROVLOG_FAST_LINE

// The fast path's small arithmetic, each piece over the whole domain it is stated
// for, through the very functions the fast path inlines. The vector ones are called
// from functions built for the same extensions, and only on a processor that has
// them.
class FastLineArithmetic : public FastLine {};

namespace arith = rovlog::fast_arith;

// Calls f on lanes[0..16) as the 16-bit lanes of a vector and returns its lanes.
template <typename function>
[[ROVLOG_FAST_TARGET]] std::array<std::uint16_t, 16> in_16_bit_lanes(function f,
                                                                     const std::uint16_t* lanes) {
  __m256i v;
  std::memcpy(&v, lanes, sizeof v);
  const __m256i r = f(v);
  std::array<std::uint16_t, 16> out;
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// The first x below `limit` (in lanes of 16) where the lanes of f(x) differ from
// want(x), or -1.
template <typename function, typename reference_function>
[[ROVLOG_FAST_TARGET]] long first_wrong_lane(function f, reference_function want, long limit) {
  for (long base = 0; base < limit; base += 16) {
    std::uint16_t lanes[16];
    for (long i = 0; i < 16; ++i)
      lanes[i] = static_cast<std::uint16_t>(std::min(base + i, limit - 1));
    const std::array<std::uint16_t, 16> got = in_16_bit_lanes(f, lanes);
    for (std::size_t i = 0; i < 16; ++i)
      if (got[i] != want(lanes[i])) return lanes[i];
  }
  return -1;
}

#ifdef ROVLOG_FAST_NEON
// NEON's kernel divides by 100 in 32-bit lanes and by 10 in 16-bit ones, with
// forms of its own.
[[ROVLOG_FAST_TARGET]] __m256i divide_by_100(__m256i x) {
  std::uint16_t lanes[16];
  std::memcpy(lanes, &x, sizeof lanes);
  for (std::size_t i = 0; i < 16; i += 4)
    vst1_u16(lanes + i, vmovn_u32(arith::divide_by_100(vmovl_u16(vld1_u16(lanes + i)))));
  std::memcpy(&x, lanes, sizeof x);
  return x;
}
[[ROVLOG_FAST_TARGET]] __m256i divide_by_10(__m256i x) {
  std::uint16_t lanes[16];
  std::memcpy(lanes, &x, sizeof lanes);
  for (std::size_t i = 0; i < 16; i += 8)
    vst1q_u16(lanes + i, arith::divide_by_10(vld1q_u16(lanes + i)));
  std::memcpy(&x, lanes, sizeof x);
  return x;
}
#elif defined(ROVLOG_FAST_SSE42)
// SSE4.2's kernel divides in 16 bytes, with forms of its own: each half of x. As
// objects, so that each call is inlined and no function passes a 32-byte vector.
template <__m128i (*divide)(__m128i)> struct in_halves {
  [[ROVLOG_FAST_TARGET, gnu::always_inline]] __m256i operator()(__m256i x) const {
    __m128i halves[2];
    std::memcpy(halves, &x, sizeof halves);
    halves[0] = divide(halves[0]);
    halves[1] = divide(halves[1]);
    std::memcpy(&x, halves, sizeof x);
    return x;
  }
};
constexpr in_halves<arith::divide_by_100> divide_by_100;
constexpr in_halves<arith::divide_by_10> divide_by_10;
#else
[[ROVLOG_FAST_TARGET]] __m256i divide_by_100(__m256i x) {
  return arith::divide_by_100(x);
}
[[ROVLOG_FAST_TARGET]] __m256i divide_by_10(__m256i x) {
  return arith::divide_by_10(x);
}
#endif

TEST_F(FastLineArithmetic, DivideBy100) {
  const long wrong = first_wrong_lane(
      divide_by_100, [](unsigned x) { return x / 100; }, 10000);
  EXPECT_EQ(wrong, -1) << "divide_by_100(" << wrong << ") is wrong";
}

TEST_F(FastLineArithmetic, DivideBy10) {
  const long wrong = first_wrong_lane(
      divide_by_10, [](unsigned x) { return x / 10; }, 100);
  EXPECT_EQ(wrong, -1) << "divide_by_10(" << wrong << ") is wrong";
}

// Every byte, in windows of 64, through the bits the fast path takes of them: the
// digits' test, and on the units of 16-byte vectors the other classes too.
[[ROVLOG_FAST_TARGET]] std::string first_wrong_digit_test() {
  for (int base = 0; base < 256; base += 64) {
    alignas(32) std::uint8_t bytes[64];
    for (int i = 0; i < 64; ++i) bytes[i] = static_cast<std::uint8_t>(base + i);
#ifdef ROVLOG_FAST_AVX2
    __m256i lo;
    __m256i hi;
    std::memcpy(&lo, bytes, sizeof lo);
    std::memcpy(&hi, bytes + 32, sizeof hi);
    const std::pair<const char*, std::uint64_t> masks[] = {
        {"digits", arith::window_bits(arith::digit_bytes(lo), arith::digit_bytes(hi))}};
    const auto is = [](const char*, int b) { return b >= '0' && b <= '9'; };
#else
    const arith::window_masks w =
        arith::classify_window(reinterpret_cast<const char*>(static_cast<const void*>(bytes)));
    const std::pair<const char*, std::uint64_t> masks[] = {
        {"digits", w.digits}, {"commas", w.commas}, {"points", w.points}, {"minus", w.minus}};
    const auto is = [](const char* name, int b) {
      switch (name[0]) {
      case 'd':
        return b >= '0' && b <= '9';
      case 'c':
        return b == ',';
      case 'p':
        return b == '.';
      case 'm':
        return b == '-';
      default:
        return b == '\n';
      }
    };
#endif
    for (const auto& [name, mask] : masks)
      for (int i = 0; i < 64; ++i)
        if (((mask >> i) & 1) != static_cast<std::uint64_t>(is(name, base + i)))
          return std::string(name) + " at byte " + std::to_string(base + i);
  }
#ifndef ROVLOG_FAST_AVX2
  // The first line feed of 16 bytes, at each place and none.
  for (int at = 0; at <= 16; ++at) {
    char bytes[16];
    std::memset(bytes, 'x', sizeof bytes);
    if (at < 16) bytes[at] = '\n';
    if (arith::first_feed_16(bytes) != static_cast<unsigned>(at))
      return "first feed at " + std::to_string(at);
  }
#endif
  return "";
}

TEST_F(FastLineArithmetic, DigitTest) {
  const std::string wrong = first_wrong_digit_test();
  EXPECT_EQ(wrong, "") << "the window's bits are wrong: " << wrong;
}

// Every integer below 2^20, two at a time.
[[ROVLOG_FAST_TARGET]] long first_wrong_whole_minutes() {
  for (long x = 0; x < (1L << 20); x += 2) {
    double got[2];
    _mm_storeu_pd(got, arith::whole_ten_thousands(
                           _mm_setr_pd(static_cast<double>(x), static_cast<double>(x + 1))));
    for (long i = 0; i < 2; ++i) {
      const long quotient = (x + i) / 10000;
      if (got[i] != static_cast<double>(quotient)) return x + i;
    }
  }
  return -1;
}

TEST_F(FastLineArithmetic, WholeMinutes) {
  const long wrong = first_wrong_whole_minutes();
  EXPECT_EQ(wrong, -1) << "whole_ten_thousands(" << wrong << ") is wrong";
}

// Halves to the even neighbour, the rest to the nearest, over the minutes' range of
// 10^4 times a float below 60.
[[ROVLOG_FAST_TARGET]] std::string first_wrong_rounding() {
  const double cases[][2] = {{0.5, 0},        {1.5, 2},           {2.5, 2},
                             {312.5, 312},    {313.5, 314},       {0.49999, 0},
                             {0.50001, 1},    {599999.5, 600000}, {599998.5, 599998},
                             {1234.75, 1235}, {1234.25, 1234},    {0, 0}};
  for (const auto& c : cases) {
    double got[2];
    _mm_storeu_pd(got, arith::round_to_even(_mm_set1_pd(c[0])));
    if (got[0] != c[1] || got[1] != c[1]) return std::to_string(c[0]);
  }
  return "";
}

TEST_F(FastLineArithmetic, RoundToEven) {
  const std::string wrong = first_wrong_rounding();
  EXPECT_EQ(wrong, "") << "round_to_even(" << wrong << ") is wrong";
}

// Every x below 2^24, then, as the error of the multiplication grows with x, the
// largest x below 2^50 of each remainder, where it is greatest, and the last 2^20
// below 2^50.
TEST_F(FastLineArithmetic, Mod100) {
  const auto check = [](std::uint64_t x) {
    ASSERT_EQ(arith::mod_100(x), x % 100) << "mod_100(" << x << ")";
  };
  for (std::uint64_t x = 0; x < (std::uint64_t{1} << 24); ++x) {
    if (arith::mod_100(x) != x % 100) return check(x);
  }
  constexpr std::uint64_t top = std::uint64_t{1} << 50;
  for (std::uint64_t x = top - (std::uint64_t{1} << 20); x < top; ++x) {
    if (arith::mod_100(x) != x % 100) return check(x);
  }
  for (std::uint64_t r = 0; r < 100; ++r) check(top - 1 - (top - 1 - r) % 100);
}

#endif

// Lines of the common shape mixed with others, and the records printf gives for the
// values strtod reads from them.
struct mixed_lines {
  std::string input;
  std::string expected;
};

mixed_lines make_mixed_lines() {
  std::mt19937_64 rng{13};
  const auto below = [&](std::uint64_t n) { return static_cast<int>(rng() % n); };
  const auto number = [&](int digits) {
    std::string s = below(4) == 0 ? "-" : "";
    const int point = below(static_cast<std::uint64_t>(digits) + 2);
    for (int i = 0; i < digits; ++i) {
      if (i == point) s += '.';
      s += static_cast<char>('0' + below(10));
    }
    return s;
  };
  mixed_lines m;
  fix_record rec;
  for (int i = 0; i < 20000; ++i) {
    std::string line = std::to_string(i);
    for (int f = 0; f < 5; ++f) line += "," + number(1 + below(16));
    if (below(10) == 0) line[static_cast<std::size_t>(below(line.size()))] = ' ';
    line += below(8) == 0 ? "\r\n" : "\n";
    m.input += line;
    reference::parse_fix_record(line, rec);
    m.expected += reference::rov_log_record(rec);
  }
  return m;
}

// Each line's values as a watch that asks is told them: its number, where it starts
// in its block, its fields and the bits of its latitude and longitude, as read and
// as shown.
struct seen_values {
  std::uint64_t line;
  std::uint32_t start;
  int fields;
  std::uint64_t lat;
  std::uint64_t lon;
  std::uint64_t shown_lat;
  std::uint64_t shown_lon;
  bool operator==(const seen_values&) const = default;
  friend void PrintTo(const seen_values& v, std::ostream* os) {
    *os << "line " << v.line << " at " << v.start << ", " << v.fields << " fields, lat "
        << std::bit_cast<double>(v.lat) << ", lon " << std::bit_cast<double>(v.lon) << ", shown "
        << std::bit_cast<double>(v.shown_lat) << ", " << std::bit_cast<double>(v.shown_lon);
  }
};

void watch_values(void* ctx, const rovlog::written_block& block) {
  auto& seen = *static_cast<std::vector<seen_values>*>(ctx);
  for (std::uint64_t i = 0; i < block.lines; ++i) {
    const rovlog::line_values& v = block.values[i];
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    seen.push_back({block.first_line + i, v.start, v.fields, bits(v.lat), bits(v.lon),
                    bits(v.shown_lat), bits(v.shown_lon)});
  }
}

// The conversion of input in blocks small enough that many lines meet a block's end,
// and output buffers too small for a block's records (the fast path stops for room);
// with values, each line's values as a watch that asks is told them.
std::string convert_in_blocks(const std::string& input, std::size_t block, bool general_only,
                              std::vector<seen_values>* values = nullptr) {
  struct source {
    std::string_view data;
    std::size_t pos = 0;
  };
  const auto read = [](void* ctx, char* buf, std::size_t size) -> rovlog::read_result {
    auto& s = *static_cast<source*>(ctx);
    const std::size_t n = std::min(size, s.data.size() - s.pos);
    std::memcpy(buf, s.data.data() + s.pos, n);
    s.pos += n;
    return {n, 0};
  };
  const auto write = [](void* ctx, const char* data, std::size_t size) {
    static_cast<std::string*>(ctx)->append(data, size);
    return 0;
  };
  source in{input};
  std::string out;
  rovlog::convert_options options;
  options.read_block = block;
  options.write_block = block;
  options.threads = 2;
  options.general_scan_only = general_only;
  if (values) options.watch = {values, watch_values, true};
  const auto r = conversion_check::convert({&in, read}, {&out, write}, options);
  EXPECT_EQ(r.status, rovlog::convert_status::ok);
  return out;
}

constexpr std::size_t block_sizes[] = {100, 4096, std::size_t{128} << 10};

// The converter gives the same bytes with and without the fast scan.
TEST(FastLineConvert, SameOutputWithAndWithoutTheFastScan) {
  const mixed_lines m = make_mixed_lines();
  for (const std::size_t block : block_sizes) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    EXPECT_TRUE(conversion_check::same_records(convert_in_blocks(m.input, block, false),
                                               convert_in_blocks(m.input, block, true)));
  }
}

// A watch that asks for each line's values (the page's track) is told the same by
// the fast path as by the general scanner, and the records are the same bytes.
TEST(FastLineConvert, GivesTheGeneralScansValuesToAWatch) {
  const mixed_lines m = make_mixed_lines();
  for (const std::size_t block : block_sizes) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    std::vector<seen_values> fast;
    std::vector<seen_values> general;
    EXPECT_TRUE(conversion_check::same_records(convert_in_blocks(m.input, block, false, &fast),
                                               convert_in_blocks(m.input, block, true, &general)));
    ASSERT_EQ(fast.size(), general.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_EQ(fast[i], general[i]) << "line " << i + 1;
  }
}

// And they are the bytes printf gives for the values strtod reads.
TEST(FastLineConvert, GivesPrintfsRecords) {
  const mixed_lines m = make_mixed_lines();
  for (const std::size_t block : block_sizes) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    EXPECT_TRUE(
        conversion_check::same_records(convert_in_blocks(m.input, block, false), m.expected));
  }
}

} // namespace
