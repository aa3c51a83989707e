#pragma once
// Slow reference versions of the scan, the record and the whole conversion, built on
// the C library (strtod and snprintf), for differential tests and fuzzing.

#include "fix_record.hpp"

#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace reference {

// Bit-for-bit equality: tells -0.0 from 0.0, and NaNs apart by sign and payload.
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

inline bool same_reals(const rovlog::fix_record& a, const rovlog::fix_record& b) {
  return same_bits(a.lat, b.lat) && same_bits(a.lon, b.lon) && same_bits(a.eastings, b.eastings) &&
         same_bits(a.northings, b.northings) && same_bits(a.dist, b.dist);
}

// Scans the way "%d,%lf,%lf,%lf,%lf,%lf" is meant to, with strtod converting the
// reals. strtod also reads infinities, NaNs and hexadecimal reals, which are not
// numbers here: "inf"/"nan" convert nothing, and "0x..." converts the 0 only.
// Returns the number of fields converted.
inline int parse_fix_record(std::string_view line, rovlog::fix_record& rec) {
  const std::string text(line); // NUL-terminated; an embedded NUL ends it, as for sscanf
  const char* p = text.c_str();
  auto skip_space = [&] {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  };
  skip_space();
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!std::isdigit(static_cast<unsigned char>(*digits))) return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, &end, 10);
  rec.fixnum = static_cast<std::uint32_t>(*p == '-' ? 0 - magnitude : magnitude);
  if (errno == ERANGE) rec.fixnum = 0xDEADBEEF; // out of range: callers do not compare it
  p = end;

  int converted = 1;
  double* const reals[] = {&rec.lat, &rec.lon, &rec.eastings, &rec.northings, &rec.dist};
  for (double* field : reals) {
    if (*p != ',') return converted;
    ++p;
    skip_space();
    const char* body = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!std::isdigit(static_cast<unsigned char>(*body)) && *body != '.') return converted;
    if (body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
      *field = *p == '-' ? -0.0 : 0.0;
      p = body + 1;
      ++converted;
      continue;
    }
    const double v = std::strtod(p, &end);
    if (end == p) return converted;
    *field = v;
    p = end;
    ++converted;
  }
  return converted;
}

// "%.2f" as printf writes it, but a NaN with its sign bit set as "-nan" on every
// platform (as glibc does; some C libraries drop the sign).
inline std::string hundredths(double v) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The record as printf writes it with the record format. Whole degrees beyond the
// int range are written like "%2.0f"/"%3.0f".
inline std::string rov_log_record(const rovlog::fix_record& rec) {
  double lat_deg, lon_deg;
  const auto lat_min = static_cast<float>(std::modf(rec.lat, &lat_deg) * 60.0);
  const auto lon_min = static_cast<float>(std::modf(rec.lon, &lon_deg) * 60.0);
  const char lat_c = rec.lat > 0 ? 'N' : 'S';
  const char lon_c = rec.lon > 0 ? 'E' : 'W';
  const bool in_int_range = std::fabs(lat_deg) <= INT_MAX && std::fabs(lon_deg) <= INT_MAX;
  char buf[4096];
  if (in_int_range) {
    std::snprintf(buf, sizeof buf,
                  "NONE,Version=2,%2d-%2d-%2d %2d:%2d:00.0,%c%2d %2.4f,%c%3d %2.4f,0.00,%s,%s,"
                  "0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
                  "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n",
                  5, 23, 18, 13, 18, lat_c, static_cast<int>(std::fabs(lat_deg)),
                  std::fabs(static_cast<double>(lat_min)), lon_c,
                  static_cast<int>(std::fabs(lon_deg)), std::fabs(static_cast<double>(lon_min)),
                  hundredths(rec.northings).c_str(), hundredths(rec.eastings).c_str());
  } else {
    std::snprintf(buf, sizeof buf,
                  "NONE,Version=2,%2d-%2d-%2d %2d:%2d:00.0,%c%2.0f %2.4f,%c%3.0f %2.4f,0.00,%s,"
                  "%s,0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
                  "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n",
                  5, 23, 18, 13, 18, lat_c, std::fabs(lat_deg),
                  std::fabs(static_cast<double>(lat_min)), lon_c, std::fabs(lon_deg),
                  std::fabs(static_cast<double>(lon_min)), hundredths(rec.northings).c_str(),
                  hundredths(rec.eastings).c_str());
  }
  return buf;
}

// The whole conversion of a text as the plain loop does it, one line at a time:
// each line, up to and including its line feed (the last line may lack one), updates
// the one record carried from line to line and gives one ROV log record.
inline std::string convert(std::string_view input) {
  std::string out;
  rovlog::fix_record rec;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    parse_fix_record(input.substr(0, length), rec);
    out += rov_log_record(rec);
    input.remove_prefix(length);
  }
  return out;
}

// Whether the first `block` bytes of a fix file's text hold a fix: a line whose fix
// number, latitude and longitude all convert.
inline bool first_block_holds_fix(std::string_view input, std::size_t block) {
  input = input.substr(0, block);
  rovlog::fix_record rec;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    if (parse_fix_record(input.substr(0, length), rec) >= 3) return true;
    input.remove_prefix(length);
  }
  return false;
}

} // namespace reference
