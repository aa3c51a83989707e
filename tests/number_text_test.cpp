// The number writers against printf: every writer of a "%.2f", "%.4f" or "%*.0f"
// on ties, carries, signed zeros, extreme magnitudes and non-finite values; the
// eight-digit writer and the minutes over their whole ranges.

#include "conversion_check.hpp"
#include "number_text.hpp"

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

// What each writer for format makes of v: the minutes for "%.4f", both layers of the
// hundredths for "%.2f" (the exact one for every value, as it serves any double), the
// whole degrees for "%2.0f" and "%3.0f".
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

TEST(NumberText, RoundLikePrintf) {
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

TEST(SplitDegMin, KeepsSignAndSinglePrecisionMinutes) {
  const auto dm = rovlog::split_deg_min(-5.1);
  EXPECT_EQ(dm.deg, -5.0);
  EXPECT_EQ(dm.min, static_cast<float>((-5.1 + 5.0) * 60.0));
}

} // namespace
