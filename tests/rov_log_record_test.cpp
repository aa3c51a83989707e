// The record writer against printf: positions, the whole record and its longest
// form; and what counts as a record.

#include "reference.hpp"
#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using rovlog::fix_record;

// Formats one record into a buffer of the largest record size. The writer returns the length, so
// the string is built from that count and needs no terminating NUL. Easting comes before northing
// here, the reverse of their order in the output.
std::string record(double lat, double lon, double eastings, double northings,
                   std::uint32_t fixnum = 1, double dist = 0) {
  char buf[rovlog::max_rov_log_record_size];
  const fix_record rec{fixnum, lat, lon, eastings, northings, dist};
  return std::string(buf, rovlog::format_rov_log_record(buf, rec));
}

// Splits a record at its commas after dropping the last character, taken to be the line feed. It
// starts with one field, so n commas give n + 1 fields and empty ones are kept: "a,,b\n" gives
// "a", "" and "b".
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

// The expected texts are the record's fourth and fifth fields counted from one, so f[3] and f[4]
// below.
struct position_case {
  double lat, lon;
  const char* field4;
  const char* field5;
};

// The letter is N or E only for values above zero, so both zeros and NaN give S and W. Minutes are
// the fraction times 60: -5.1 gives S, 5 and 0.1 * 60 = 6.0000. The widths 2 and 3 are minimums,
// so longer degrees push the field wider.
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

// The degrees a position field's text shows, north and east positive: NaN for one
// without numbers.
double degrees_shown_by(const std::string& field, char positive) {
  const std::size_t gap = field.rfind(' ');
  const double deg = std::strtod(field.substr(1, gap - 1).c_str(), nullptr);
  const double min = std::strtod(field.substr(gap + 1).c_str(), nullptr);
  if (!std::isfinite(deg) || !std::isfinite(min)) return NAN;
  return field[0] == positive ? deg + min / 60 : -(deg + min / 60);
}

// Each position as printf writes its field, and as the page's track has it: the
// field's own text, and its degrees and minutes in decimal degrees (a field lettered
// S or W for 0 is -0).
TEST(RovLogRecord, Positions) {
  for (const position_case& c : position_cases) {
    const std::string r = record(c.lat, c.lon, 0, 0);
    const auto f = fields(r);
    ASSERT_EQ(f.size(), 34u);
    EXPECT_EQ(f[3], c.field4) << std::hexfloat << c.lat;
    EXPECT_EQ(f[4], c.field5) << std::hexfloat << c.lon;
    EXPECT_EQ(r, reference::rov_log_record(fix_record{1, c.lat, c.lon, 0, 0, 0}))
        << "printf of the record format disagrees on " << std::hexfloat << c.lat << " " << c.lon;
    char text[rovlog::max_position_field_size];
    EXPECT_EQ(std::string(text, rovlog::format_position_field<rovlog::latitude_field>(text, c.lat)),
              c.field4);
    EXPECT_EQ(
        std::string(text, rovlog::format_position_field<rovlog::longitude_field>(text, c.lon)),
        c.field5);
    for (const auto& [value, field, positive] :
         {std::tuple{c.lat, c.field4, 'N'}, std::tuple{c.lon, c.field5, 'E'}}) {
      const double want = degrees_shown_by(field, positive);
      const double got = rovlog::shown_degrees(value);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << field;
      } else {
        EXPECT_NEAR(got, want, 1e-12 * std::fmax(1, std::fabs(want))) << field;
        EXPECT_EQ(std::signbit(got), field[0] != positive) << field;
      }
    }
  }
}

TEST(RovLogRecord, NorthingBeforeEastingAndFixedFields) {
  // 0.004 rounds to "0.00" and -12 keeps its sign, so swapped columns would show.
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
  // The largest finite magnitude has 309 digits before the point, and the minus sign adds one more
  // character to easting and northing; infinities and NaNs print far shorter.
  const std::string r = record(-DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX);
  EXPECT_LT(r.size(), rovlog::max_rov_log_record_size);
  EXPECT_EQ(fields(r).size(), 34u);
}

} // namespace
