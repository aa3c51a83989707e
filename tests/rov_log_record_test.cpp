#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using rovlog::fix_record;

std::string fixed(double v, int decimals) {
  char buf[400];
  return std::string(buf, rovlog::format_fixed(buf, v, decimals));
}

std::string printf_fixed(double v, int decimals) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

struct fixed_case {
  double value;
  int decimals;
  const char* want;
};

// Just under, on and over ties; carries; signed zero; tiny and huge magnitudes.
const fixed_case fixed_cases[] = {
    {0.125, 2, "0.12"},   // exact tie, rounds to even
    {0.375, 2, "0.38"},   // exact tie, rounds to even
    {0.005, 2, "0.01"},   // the double is just over the tie
    {1.005, 2, "1.00"},   // the double is just under the tie
    {2.675, 2, "2.67"},   // just under
    {0.015, 2, "0.01"},   // just under
    {734.5, 2, "734.50"}, //
    {-12, 2, "-12.00"},   //
    {0.004, 2, "0.00"},   //
    {-0.004, 2, "-0.00"}, // the sign survives rounding to zero
    {-0.0, 2, "-0.00"},   //
    {9.995, 2, "9.99"},   // just under: no carry
    {9.9951, 2, "10.00"}, // carry into a new digit
    {99.999999, 2, "100.00"},
    {5e-324, 2, "0.00"},
    {0.5, 0, "0"}, // ties to even at zero decimals
    {1.5, 0, "2"},
    {2.5, 0, "2"},
    {0x1p-64, 2, "0.00"},
    {1e15 + 0.125, 2, "1000000000000000.12"},
    {4503599627370495.5, 2, "4503599627370495.50"},
    {9007199254740993.0, 2, "9007199254740992.00"},
    {1e22, 2, "10000000000000000000000.00"},
    {18446744073709551616.0, 0, "18446744073709551616"},
    {-1e300, 2,
     "-10000000000000000525047602552044202487044685811081591549158541155118024579889081957863713750"
     "804478640437044438328838781769425232353604305756447921847867069828483872009265758037378302337"
     "947880900593689532349707999450811190389676408800746527427801424945792587888200568428381156694"
     "72196386865459400540160.00"},
    {DBL_MAX, 0,
     "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632"
     "766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090"
     "389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180"
     "919299881250404026184124858368"},
    {9.99995, 4, "10.0000"}, // the double is just over the tie: carry
    {59.99995, 4, "59.9999"},
    {59.999951, 4, "60.0000"},
    {0.03125, 4, "0.0312"}, // exact tie at four decimals
    {0.09375, 4, "0.0938"},
    {HUGE_VAL, 2, "inf"},
    {-HUGE_VAL, 2, "-inf"},
    {HUGE_VAL, 0, "inf"},
    {NAN, 4, "nan"},
};

TEST(FormatFixed, RoundsExactlyLikePrintf) {
  for (const fixed_case& c : fixed_cases) {
    EXPECT_EQ(fixed(c.value, c.decimals), c.want) << std::hexfloat << c.value;
    EXPECT_EQ(printf_fixed(c.value, c.decimals), c.want)
        << "the C library disagrees on " << std::hexfloat << c.value;
  }
}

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
    // Whole degrees beyond the int range print in full, as "%2.0f" would.
    {3e9, -1e20, "N3000000000 0.0000", "W100000000000000000000 0.0000"},
    {HUGE_VAL, -HUGE_VAL, "Ninf 0.0000", "Winf 0.0000"},
    {NAN, -NAN, "Snan nan", "Wnan nan"},
};

TEST(RovLogRecord, Positions) {
  for (const position_case& c : position_cases) {
    const auto f = fields(record(c.lat, c.lon, 0, 0));
    ASSERT_EQ(f.size(), 34u);
    EXPECT_EQ(f[3], c.field4) << std::hexfloat << c.lat;
    EXPECT_EQ(f[4], c.field5) << std::hexfloat << c.lon;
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
