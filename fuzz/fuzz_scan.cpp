// An arbitrary line through the scanner, compared with a slow reference scan on top
// of strtod; and the converter's in-buffer scan compared with the plain one.

#include "fix_record.hpp"
#include "reference.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using reference::same_bits;

bool same_shown(const rovlog::fix_record& a, const rovlog::fix_record& b) {
  return same_bits(a.lat, b.lat) && same_bits(a.lon, b.lon) && same_bits(a.eastings, b.eastings) &&
         same_bits(a.northings, b.northings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const rovlog::fix_record before{99, 11, 22, 33, 44, 55};

  rovlog::fix_record mine = before, theirs = before;
  const int converted = rovlog::parse_fix_record(line, mine);
  if (reference::parse_fix_record(line, theirs) != converted) std::abort();
  if (!reference::same_reals(mine, theirs)) std::abort();
  if (theirs.fixnum != 0xDEADBEEF && mine.fixnum != theirs.fixnum) std::abort();

  // In the converter's buffer a line is followed by the next one, or by NULs after
  // the last line; the scan must not look past its end either way, and it finds
  // where the next line starts.
  const std::size_t nl = line.find('\n');
  const std::string_view first =
      nl == std::string::npos ? line : std::string_view(line).substr(0, nl + 1);
  const std::string buffer = line + std::string(rovlog::line_padding, '\0');
  rovlog::fix_record in_buffer = before;
  const rovlog::scanned_line scanned =
      rovlog::parse_fix_record_in_buffer(buffer.data(), buffer.data() + line.size(), in_buffer);
  rovlog::fix_record plain = before;
  const int plain_converted = rovlog::parse_fix_record(first, plain);
  if (!same_shown(in_buffer, plain)) std::abort();
  if (scanned.fields != std::min(plain_converted, rovlog::shown_fields)) std::abort();
  if (scanned.next != buffer.data() + first.size()) std::abort();
  return 0;
}
