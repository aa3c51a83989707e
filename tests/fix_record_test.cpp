#include "fix_record.hpp"
#include "reference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using rovlog::fix_record;

// Every line is scanned into a record that already holds these values, so a field
// the line does not supply shows as unchanged.
constexpr fix_record before{99, 11.0, 22.0, 33.0, 44.0, 55.0};

struct scan_case {
  std::string line;
  fix_record want;
};

std::string describe(const fix_record& r) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "{%u, %a, %a, %a, %a, %a}", r.fixnum, r.lat, r.lon, r.eastings,
                r.northings, r.dist);
  return buf;
}

bool same_bits(const fix_record& a, const fix_record& b) {
  return a.fixnum == b.fixnum && reference::same_reals(a, b);
}

const scan_case scan_cases[] = {
    // Whole lines.
    {"7,45.5,-73.25,512.25,734.5,3.2\n", {7, 45.5, -73.25, 512.25, 734.5, 3.2}},
    {"7,45.5,-73.25,512.25,734.5,3.2", {7, 45.5, -73.25, 512.25, 734.5, 3.2}},
    {"7,45.5,-73.25,512.25,734.5,3.2\r\n", {7, 45.5, -73.25, 512.25, 734.5, 3.2}},
    {"7, 45.5,\t-73.25,  512.25,\r734.5,\v3.2  \n", {7, 45.5, -73.25, 512.25, 734.5, 3.2}},
    {" \t7,45.5,-73.25,512.25,734.5,3.2\n", {7, 45.5, -73.25, 512.25, 734.5, 3.2}},
    {"7,1,2,3,4,5,6,7\n", {7, 1, 2, 3, 4, 5}},
    {"7,1,2,3,4,5junk\n", {7, 1, 2, 3, 4, 5}},
    {"+7,+45.5,+1,+2,+3,+4\n", {7, 45.5, 1, 2, 3, 4}},
    {"-0,-0,-0.0,0,-0e5,0\n", {0, -0.0, -0.0, 0, -0.0, 0}},
    {"7,.5,5.,-.5,+.5e1,1E2\n", {7, 0.5, 5, -0.5, 5, 100}},
    {"4294967297,1,2,3,4,5\n", {1, 1, 2, 3, 4, 5}},
    {"-1,1,2,3,4,5\n", {4294967295u, 1, 2, 3, 4, 5}},
    // Lines that supply nothing.
    {"", before},
    {"\n", before},
    {"\r\n", before},
    {"Fix,Lat,Lon,Easting,Northing,Dist\n", before},
    {",45.5,-73.25,512.25,734.5,3.2\n", before},
    {"+,45.5,-73.25,512.25,734.5,3.2\n", before},
    {"x7,45.5,-73.25,512.25,734.5,3.2\n", before},
    // Lines that stop part way; the fields before the stop are kept.
    {"7 ,45.5,-73.25,512.25,734.5,3.2\n", {7, 11, 22, 33, 44, 55}},
    {"12,45.5,-73.25\n", {12, 45.5, -73.25, 33, 44, 55}},
    {"1.5,45.5,-73.25,512.25,734.5,3.2\n", {1, 11, 22, 33, 44, 55}},
    {"7,45.5 ,-73.25,512.25,734.5,3.2\n", {7, 45.5, 22, 33, 44, 55}},
    {"7,,-73.25,512.25,734.5,3.2\n", {7, 11, 22, 33, 44, 55}},
    {"7,.,1,2,3,4\n", {7, 11, 22, 33, 44, 55}},
    {"7,-,1,2,3,4\n", {7, 11, 22, 33, 44, 55}},
    {"7;45.5;-73.25\n", {7, 11, 22, 33, 44, 55}},
    {std::string("7,45.5\0,1,2,3,4\n", 16), {7, 45.5, 22, 33, 44, 55}},
    {"7,45.5\n,1,2,3,4\n", {7, 45.5, 22, 33, 44, 55}},
    // An exponent marker needs digits; without them the number ends before it.
    {"7,1e,2,3,4,5\n", {7, 1, 22, 33, 44, 55}},
    {"7,1e+,2,3,4,5\n", {7, 1, 22, 33, 44, 55}},
    {"7,2E-x,2,3,4,5\n", {7, 2, 22, 33, 44, 55}},
    {"7,1e2,2.5e-1,-3E+2,4e0,5\n", {7, 100, 0.25, -300, 4, 5}},
    // Only plain decimal reals: no infinities, NaNs or hexadecimal reals.
    {"7,inf,2,3,4,5\n", {7, 11, 22, 33, 44, 55}},
    {"7,1,-nan,3,4,5\n", {7, 1, 22, 33, 44, 55}},
    {"7,1,2,Infinity,4,5\n", {7, 1, 2, 33, 44, 55}},
    {"7,0x1p3,2,3,4,5\n", {7, 0, 22, 33, 44, 55}},
    {"7,-0X10,2,3,4,5\n", {7, -0.0, 22, 33, 44, 55}},
    // Beyond the double range: infinity or zero, as strtod gives; subnormals exact.
    {"7,1e400,-1e400,1e-400,-1e-400,4e-324\n", {7, HUGE_VAL, -HUGE_VAL, 0, -0.0, 0x1p-1074}},
    {"7,1.7976931348623158e308,2e-324,3e-324,0.0000e999999999999,1e-310\n",
     {7, 0x1.fffffffffffffp+1023, 0, 0x1p-1074, 0, 1e-310}},
    {"7,1.7976931348623159e308,123456789012345678901234567890e-400,0.000000000000000000001e330,"
     "4,5\n",
     {7, HUGE_VAL, 0, HUGE_VAL, 4, 5}},
    // Long and halfway decimals round correctly.
    {"7,0.1000000000000000055511151231257827021181583404541015625,"
     "123456789012345678901234567890,9007199254740993,"
     "2.2250738585072011e-308,00000000000000000000045.5000000000000000000000\n",
     {7, 0.1, 123456789012345678901234567890.0, 9007199254740992.0, 2.2250738585072011e-308, 45.5}},
};

TEST(ParseFixRecord, ScanRulesAndCarryOver) {
  for (const scan_case& c : scan_cases) {
    fix_record rec = before;
    rovlog::parse_fix_record(c.line, rec);
    EXPECT_TRUE(same_bits(rec, c.want))
        << "line: \"" << c.line << "\"\n got: " << describe(rec) << "\nwant: " << describe(c.want);
  }
}

TEST(ParseFixRecord, FieldsKeepTheirValuesAcrossLines) {
  fix_record rec;
  EXPECT_TRUE(same_bits(rec, fix_record{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rovlog::parse_fix_record("1,10,20,30,40,50\n", rec), 6);
  EXPECT_EQ(rovlog::parse_fix_record("2,11\n", rec), 2);
  EXPECT_EQ(rovlog::parse_fix_record("header\n", rec), 0);
  EXPECT_TRUE(same_bits(rec, fix_record{2, 11, 20, 30, 40, 50})) << describe(rec);
}

} // namespace
