// Arbitrary doubles through the record formatting, compared with snprintf of the
// record format; and through the exact hundredths, which every double may reach
// (the record sends it only halves and huge magnitudes).

#include "fuzz_check.hpp"
#include "number_text.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string hex(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double values[4] = {0, 0, 0, 0};
  std::memcpy(values, data, size < sizeof values ? size : sizeof values);
  const rovlog::fix_record rec{1, values[0], values[1], values[2], values[3], 0};
  char buf[rovlog::max_rov_log_record_size];
  fuzz_check::require_same(std::string(buf, rovlog::format_rov_log_record(buf, rec)),
                           reference::rov_log_record(rec), "fuzz_format", [&] {
                             return "the record of " + hex(rec.lat) + ", " + hex(rec.lon) + ", " +
                                    hex(rec.eastings) + ", " + hex(rec.northings) +
                                    " (latitude, longitude, easting, northing) is not snprintf's";
                           });
  for (double v : values)
    fuzz_check::require_same(
        std::string(buf, rovlog::format_hundredths_exact(buf, v)), reference::hundredths(v),
        "fuzz_format", [&] { return "the exact hundredths of " + hex(v) + " are not snprintf's"; },
        "text");
  return 0;
}
