// The record writer against printf: numbers, positions, the whole record and its
// longest form.

#include "conversion_check.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rovlog::fix_record;

// printf's text for one number, the oracle of every table below.
std::string printf_text(const char* format, double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

struct written {
  const char* writer;
  std::string text;
};

// What each of the record's writers for format makes of v: the minutes for "%.4f",
// both branches of the hundredths for "%.2f" (the exact one for every value, as it
// serves any double), the whole degrees for "%2.0f" and "%3.0f".
std::vector<written> write_number(const std::string& format, double v) {
  char buf[400];
  if (format == "%.4f") {
    const auto minutes = static_cast<float>(v);
    EXPECT_TRUE(static_cast<double>(minutes) == v || std::isnan(v)) << v << " is not a float";
    return {{"format_minutes", std::string(buf, rovlog::format_minutes(buf, minutes))}};
  }
  if (format == "%.2f")
    return {{"format_hundredths", std::string(buf, rovlog::format_hundredths(buf, v))},
            {"format_hundredths_exact", std::string(buf, rovlog::format_hundredths_exact(buf, v))}};
  const int width = format == "%2.0f" ? 2 : 3;
  return {
      {"format_padded_integral", std::string(buf, rovlog::format_padded_integral(buf, v, width))}};
}

struct number_case {
  const char* format;
  double value;
  const char* want;
};

// Just under, on and over ties; carries; signed zero; tiny, wide and huge
// magnitudes; non-finite values.
const number_case number_cases[] = {
    // Minutes, a float printed with four decimals.
    {"%.4f", 0, "0.0000"},
    {"%.4f", 0.125, "0.1250"},
    {"%.4f", 0.03125, "0.0312"},                       // exact tie, rounds to even
    {"%.4f", 0.09375, "0.0938"},                       // exact tie, rounds to even
    {"%.4f", 59.90625, "59.9062"},                     // exact tie, rounds to even
    {"%.4f", 59.96875, "59.9688"},                     //
    {"%.4f", static_cast<float>(59.99995), "60.0000"}, // the float is just over the tie
    {"%.4f", static_cast<float>(59.9999), "59.9999"},
    {"%.4f", static_cast<float>(9.99995), "10.0000"}, // carry into a new digit
    {"%.4f", 60, "60.0000"},
    {"%.4f", static_cast<float>(0.00005), "0.0000"}, // the float is just under the tie
    {"%.4f", 0x1p-149, "0.0000"},
    // The minutes of latitude 45.0016425 as the record rounds them, through a float.
    {"%.4f", static_cast<float>((45.0016425 - 45) * 60.0), "0.0985"},
    {"%.4f", NAN, "nan"},
    // Eastings and northings, two decimals.
    {"%.2f", 0.125, "0.12"},           // exact tie, rounds to even
    {"%.2f", 0.375, "0.38"},           // exact tie, rounds to even
    {"%.2f", 335487.875, "335487.88"}, // exact tie, rounds to even
    {"%.2f", 335487.625, "335487.62"}, // exact tie, rounds to even
    {"%.2f", 123456789.125, "123456789.12"},
    {"%.2f", 2147483647.375, "2147483647.38"},
    {"%.2f", 0.005, "0.01"},                // the double is just over the tie
    {"%.2f", 1.005, "1.00"},                // the double is just under the tie
    {"%.2f", 2.675, "2.67"},                // just under
    {"%.2f", 0.015, "0.01"},                // just under
    {"%.2f", 9.995, "9.99"},                // just under: no carry
    {"%.2f", 9.9951, "10.00"},              // carry into a new digit
    {"%.2f", 99.999999, "100.00"},          //
    {"%.2f", 99999999.995, "100000000.00"}, // carry past eight digits
    {"%.2f", 2147483647.995, "2147483647.99"},
    {"%.2f", 734.5, "734.50"},
    {"%.2f", -12, "-12.00"},
    {"%.2f", 0.004, "0.00"},
    {"%.2f", -0.004, "-0.00"}, // the sign survives rounding to zero
    {"%.2f", -0.0, "-0.00"},
    {"%.2f", 5e-324, "0.00"},
    {"%.2f", 0x1p-64, "0.00"},
    {"%.2f", 2147483648, "2147483648.00"}, // the first magnitude past the split
    {"%.2f", 1e15 + 0.125, "1000000000000000.12"},
    {"%.2f", 4503599627370495.5, "4503599627370495.50"},
    {"%.2f", 9007199254740993.0, "9007199254740992.00"},
    {"%.2f", 18446744073709551616.0, "18446744073709551616.00"},
    {"%.2f", 1e22, "10000000000000000000000.00"},
    {"%.2f", -1e300,
     "-10000000000000000525047602552044202487044685811081591549158541155118024579889081957863713750"
     "804478640437044438328838781769425232353604305756447921847867069828483872009265758037378302337"
     "947880900593689532349707999450811190389676408800746527427801424945792587888200568428381156694"
     "72196386865459400540160.00"},
    {"%.2f", HUGE_VAL, "inf"},
    {"%.2f", -HUGE_VAL, "-inf"},
    {"%.2f", NAN, "nan"},
    // Whole degrees of any size, padded to width 2 or 3.
    {"%2.0f", 0, " 0"},
    {"%3.0f", 0, "  0"},
    {"%3.0f", 99, " 99"},
    {"%2.0f", 999, "999"},
    {"%3.0f", 1000, "1000"},
    {"%2.0f", 4294967296, "4294967296"}, // beyond 32 bits
    {"%3.0f", 4503599627370495, "4503599627370495"},
    {"%3.0f", 4503599627370496, "4503599627370496"},
    {"%2.0f", 1e20, "100000000000000000000"},
    {"%3.0f", DBL_MAX,
     "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632"
     "766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090"
     "389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180"
     "919299881250404026184124858368"},
    {"%3.0f", HUGE_VAL, "inf"},
    {"%3.0f", NAN, "nan"},
};

TEST(RecordNumbers, RoundLikePrintf) {
  for (const number_case& c : number_cases) {
    EXPECT_EQ(printf_text(c.format, c.value), c.want)
        << "the C library disagrees on " << c.format << " of " << std::hexfloat << c.value;
    for (const written& w : write_number(c.format, c.value))
      EXPECT_TRUE(conversion_check::same_bytes(w.text, c.want))
          << w.writer << " of " << std::hexfloat << c.value;
  }
}

// Every input, against a decimal counter kept beside it.
TEST(EightDigitWriter, EveryInput) {
  if constexpr (std::endian::native != std::endian::little)
    GTEST_SKIP() << "the program writes digits one pair at a time here";
  char counter[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
  int first = 7; // where the counter's significant digits start
  char buf[16];
  for (std::uint32_t v = 0;; ++v) {
    char* end = rovlog::put_below_1e8(buf, v);
    if (end - buf != 8 - first ||
        std::memcmp(buf, counter + first, static_cast<std::size_t>(8 - first)) != 0) {
      ADD_FAILURE() << v << " written as \""
                    << std::string(buf, static_cast<std::size_t>(end - buf)) << "\"";
      return;
    }
    if (v == 99999999) break;
    int i = 7;
    for (; counter[i] == '9'; --i) counter[i] = '0';
    ++counter[i];
    first = std::min(first, i);
  }
}

// Every float from 0 to 60, about 1.1 billion of them, with ROVLOG_LONG_TESTS set (in
// eight slices that each stay well within a test's time limit); otherwise every
// 997th of them, a prime step that reaches every low-bit pattern of the mantissa.
class MinutesWriter : public testing::TestWithParam<std::uint32_t> {};
constexpr std::uint32_t minute_parts = 8;

TEST_P(MinutesWriter, EveryFloatUpToSixty) {
  const std::uint64_t step = std::getenv("ROVLOG_LONG_TESTS") != nullptr ? 1 : 997;
  const std::uint64_t end = std::uint64_t{std::bit_cast<std::uint32_t>(60.0f)} + 1;
  const std::uint64_t first = end * GetParam() / minute_parts;
  const std::uint64_t last = end * (GetParam() + 1) / minute_parts;
  int failures = 0;
  for (std::uint64_t bits = first; bits < last && failures < 10; bits += step) {
    const auto minutes = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    char got[32], want[32];
    char* got_end = rovlog::format_minutes(got, minutes);
    std::snprintf(want, sizeof want, "%.4f", static_cast<double>(minutes));
    const std::string_view text(got, static_cast<std::size_t>(got_end - got));
    if (text != want) {
      ADD_FAILURE() << std::hexfloat << minutes << ": \"" << text << "\", printf writes \"" << want
                    << "\"";
      ++failures;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Slice, MinutesWriter, testing::Range(std::uint32_t{0}, minute_parts));

std::string record(double lat, double lon, double eastings, double northings,
                   std::uint32_t fixnum = 1, double dist = 0) {
  char buf[rovlog::max_rov_log_record_size];
  const fix_record rec{fixnum, lat, lon, eastings, northings, dist};
  return std::string(buf, rovlog::format_rov_log_record(buf, rec));
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line.substr(0, line.size() - 1)) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST(RovLogRecord, WholeRecord) {
  EXPECT_EQ(record(45.5, -73.25, 512.25, 734.5),
            "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25,0.00,"
            "0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
            "0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n");
}

struct position_case {
  double lat, lon;
  const char* field4;
  const char* field5;
};

const position_case position_cases[] = {
    {45.5, -73.25, "N45 30.0000", "W 73 15.0000"},
    {0.0, 0.0, "S 0 0.0000", "W  0 0.0000"},
    {-0.0, -0.0, "S 0 0.0000", "W  0 0.0000"},
    {-5.1, 7.05, "S 5 6.0000", "E  7 3.0000"},
    {12.3456789, -141.2345678, "N12 20.7407", "W141 14.0741"},
    {45.0016425, 179.5, "N45 0.0985", "E179 30.0000"},       // minutes rounded through a float
    {45.9999999, -0.9999999, "N45 60.0000", "W  0 60.0000"}, // no carry into the degrees
    {1e-300, -1e-300, "N 0 0.0000", "W  0 0.0000"},
    {90, -180, "N90 0.0000", "W180 0.0000"},
    {123.25, 1234.5, "N123 15.0000", "E1234 30.0000"},
    {999.5, -1000.25, "N999 30.0000", "W1000 15.0000"}, // either side of the small degrees
    // Whole degrees beyond the int range print in full, as "%2.0f" would.
    {3e9, -1e20, "N3000000000 0.0000", "W100000000000000000000 0.0000"},
    {HUGE_VAL, -HUGE_VAL, "Ninf 0.0000", "Winf 0.0000"},
    {NAN, -NAN, "Snan nan", "Wnan nan"},
};

TEST(RovLogRecord, Positions) {
  for (const position_case& c : position_cases) {
    const std::string r = record(c.lat, c.lon, 0, 0);
    const auto f = fields(r);
    ASSERT_EQ(f.size(), 34u);
    EXPECT_EQ(f[3], c.field4) << std::hexfloat << c.lat;
    EXPECT_EQ(f[4], c.field5) << std::hexfloat << c.lon;
    EXPECT_EQ(r, reference::rov_log_record(fix_record{1, c.lat, c.lon, 0, 0, 0}))
        << "printf of the record format disagrees on " << std::hexfloat << c.lat << " " << c.lon;
  }
}

TEST(RovLogRecord, NorthingBeforeEastingAndFixedFields) {
  const auto f = fields(record(1, 1, -12, 0.004));
  ASSERT_EQ(f.size(), 34u);
  EXPECT_EQ(f[6], "0.00");   // northing
  EXPECT_EQ(f[7], "-12.00"); // easting
  EXPECT_EQ(f[2], " 5-23-18 13:18:00.0");
  EXPECT_EQ(f[15], "NONE");
  EXPECT_EQ(f[32], "");
  EXPECT_EQ(f[33], "ROV_LOG");
  for (int i : {5, 8, 9, 10, 11, 12, 13, 14, 16, 31}) EXPECT_EQ(f[static_cast<size_t>(i)], "0.00");
}

TEST(RovLogRecord, FixNumberAndDistanceDoNotShow) {
  EXPECT_EQ(record(1.5, 2.5, 3, 4, 1, 0), record(1.5, 2.5, 3, 4, 4000000000u, -77.7));
}

TEST(RovLogRecord, LongestRecordFits) {
  const std::string r = record(-DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX);
  EXPECT_LT(r.size(), rovlog::max_rov_log_record_size);
  EXPECT_EQ(fields(r).size(), 34u);
}

TEST(SplitDegMin, KeepsSignAndSinglePrecisionMinutes) {
  const auto dm = rovlog::split_deg_min(-5.1);
  EXPECT_EQ(dm.deg, -5.0);
  EXPECT_EQ(dm.min, static_cast<float>((-5.1 + 5.0) * 60.0));
}

} // namespace

// What counts as a log that a run may replace: a whole first record of the layout,
// whatever its values, written by this program or another.
TEST(RovLogRecord, ALogIsToldByItsFirstRecord) {
  fix_record rec{};
  rec.lat = 45.5;
  rec.lon = -73.25;
  char buf[rovlog::max_rov_log_record_size];
  const std::string ours(buf, rovlog::format_rov_log_record(buf, rec));
  const std::string fields33 = "NONE" + std::string(31, ',') + ",ROV_LOG\n";
  const struct {
    std::string text;
    bool is_log;
  } cases[] = {
      {ours, true},
      {ours + ours.substr(0, 40), true},                      // cut after its first record
      {"\xEF\xBB\xBF" + ours, true},                          // a byte-order mark first
      {ours.substr(0, ours.size() - 1) + "\r\n", true},       // CRLF
      {"X" + std::string(32, ',') + ",ROV_LOG\n", true},      // other values, same layout
      {ours.substr(0, ours.size() - 1), false},               // no line feed: cut in it
      {fields33, false},                                      // a field short
      {"NONE" + std::string(34, ',') + "ROV_LOG\n", false},   // a field over
      {"NONE" + std::string(32, ',') + ",ROV_LOGS\n", false}, // another tag
      {"NONE" + std::string(32, ',') + ",ROV_LOG \n", false}, // text after the tag
      {"7,45.5,-73.25,512.25,734.5,3.2\n" + ours, false},     // a fix first
      {"\n" + ours, false},                                   // a blank line first
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rovlog::starts_with_rov_log_record(c.text), c.is_log) << "text: " << c.text;
}
