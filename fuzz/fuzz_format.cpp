// Arbitrary doubles through the record formatting, compared with snprintf of the
// record format; and through the exact hundredths, which every double may reach
// (the record sends it only halves and huge magnitudes).

#include "reference.hpp"
#include "rov_log_record.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double values[4] = {0, 0, 0, 0};
  std::memcpy(values, data, size < sizeof values ? size : sizeof values);
  const rovlog::fix_record rec{1, values[0], values[1], values[2], values[3], 0};
  char buf[rovlog::max_rov_log_record_size];
  const std::string mine(buf, rovlog::format_rov_log_record(buf, rec));
  if (mine != reference::rov_log_record(rec)) std::abort();
  for (double v : values)
    if (std::string(buf, rovlog::format_hundredths_exact(buf, v)) != reference::hundredths(v))
      std::abort();
  return 0;
}
