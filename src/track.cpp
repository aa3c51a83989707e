// The track read back from the records; see the header.

#include "track.hpp"

#include "fix_record.hpp"
#include "judgement.hpp"
#include "rov_log_record.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rovlog {
namespace {

// Reads the digits at p into value, at most 15 of them (exact in a double); returns
// where they end, or nullptr when there are none or more.
const char* read_digits(const char* p, const char* end, double& value, int& count) {
  std::uint64_t n = 0;
  count = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count) {
    if (count == 15) return nullptr;
    n = n * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  value = static_cast<double>(n);
  return count > 0 ? p : nullptr;
}

void keep_for_drawing(track& t, const position& p) {
  if (t.records % t.stride != 0) return;
  if (t.drawn.size() == max_drawn_points) { // halve: keep every other point
    std::size_t kept = 0;
    for (std::size_t i = 0; i < t.drawn.size(); i += 2) t.drawn[kept++] = t.drawn[i];
    t.drawn.resize(kept);
    t.stride *= 2;
    if (t.records % t.stride != 0) return;
  }
  t.drawn.push_back(p);
}

void read_back(track& t, std::string_view record) {
  const position p = read_position(record);
  if (on_the_globe(p)) {
    t.lat_min = std::min(t.lat_min, p.lat);
    t.lat_max = std::max(t.lat_max, p.lat);
    t.lon_min = std::min(t.lon_min, p.lon);
    t.lon_max = std::max(t.lon_max, p.lon);
    if (!t.first) t.first = p;
    t.last = p;
    keep_for_drawing(t, p);
  } else {
    ++t.unplotted;
  }
  t.block.push_back(p);
  ++t.records;
}

// Every record is at least this long: its fixed text, and a digit or more in each
// of its four values. The search for a record's end starts past it.
constexpr std::size_t min_record_size = sizeof record_head + sizeof record_after_lat +
                                        sizeof record_after_lon + sizeof record_after_northing +
                                        sizeof record_tail - 5 + 4;

// The fix number of a line that reads as a fix: its first field, an integer. The
// conversion does not keep it, as no record shows it. (A line longer than a block
// stands in the block as its short line, whose fix number is 0.)
std::int64_t fix_number_of(const char* line) {
  return std::strtoll(line, nullptr, 10);
}

bool reads_as_fix(const char* line, const char* end) {
  fix_record scratch;
  return parse_fix_record_in_buffer(line, end, scratch).fields >= min_scanned_fields_of_fix;
}

// The fix numbers of the first and the last line that read as a fix: the first
// looked for from the start of each block until found, the last from each block's
// end, a line or two back in a file of fixes.
void find_fix_numbers(track& t, const line_block& text) {
  if (!t.first_fix) {
    for (const char* p = text.begin; p < text.end;) {
      fix_record scratch;
      const scanned_line line = parse_fix_record_in_buffer(p, text.end, scratch);
      if (line.fields >= min_scanned_fields_of_fix) {
        t.first_fix = fix_number_of(p);
        break;
      }
      p = line.next;
    }
  }
  const char* line_end = text.end;
  while (line_end > text.begin) {
    const char* start = line_end - 1; // the last byte of the line that ends at line_end
    while (start > text.begin && start[-1] != '\n') --start;
    if (reads_as_fix(start, text.end)) {
      t.last_fix = fix_number_of(start);
      return;
    }
    line_end = start;
  }
}

} // namespace

track make_track(std::size_t block_size) {
  track t;
  t.block.reserve(block_size + 2); // a block's lines at most
  t.drawn.reserve(max_drawn_points + 1);
  t.partial.reserve(max_listed_lines);
  t.cut.reserve(max_rov_log_record_size);
  return t;
}

// Read by hand: the C library's strtod, in software floating point in WebAssembly,
// took most of a conversion's time there.
double read_position_field(std::string_view field, char positive) {
  const char* p = field.data();
  const char* const end = p + field.size();
  if (p == end) return NAN;
  const char hemisphere = *p++;
  while (p < end && *p == ' ') ++p;
  double degrees = 0, whole_minutes = 0, decimals = 0;
  int count = 0, decimal_count = 0;
  p = read_digits(p, end, degrees, count);
  if (p == nullptr || p == end || *p++ != position_separator) return NAN;
  p = read_digits(p, end, whole_minutes, count);
  if (p == nullptr || p == end || *p++ != '.') return NAN;
  p = read_digits(p, end, decimals, decimal_count);
  if (p != end || decimal_count > 8) return NAN;
  constexpr double scale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  const double minutes = whole_minutes + decimals / scale[decimal_count];
  const double value = degrees + minutes / 60;
  return hemisphere == positive ? value : -value;
}

position read_position(std::string_view record) {
  constexpr std::size_t head = sizeof record_head - 1;
  if (record.size() < head) return {NAN, NAN};
  record.remove_prefix(head);
  const std::size_t lat_end = record.find(',');
  const std::string_view lat = record.substr(0, lat_end);
  record.remove_prefix(std::min(record.size(), lat_end + 1));
  const std::string_view lon = record.substr(0, record.find(','));
  return {read_position_field(lat, latitude_field.positive),
          read_position_field(lon, longitude_field.positive)};
}

bool on_the_globe(const position& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= 90 &&
         std::fabs(p.lon) <= 360;
}

void read_back_records(track& t, std::string_view out) {
  while (!out.empty()) {
    const std::size_t skip = t.cut.empty() ? min_record_size - 1 : 0;
    const std::size_t nl = out.size() > skip ? out.find('\n', skip) : std::string_view::npos;
    if (nl == std::string_view::npos) {
      t.cut.append(out);
      return;
    }
    if (t.cut.empty()) {
      read_back(t, out.substr(0, nl));
    } else {
      t.cut.append(out.substr(0, nl));
      read_back(t, t.cut);
      t.cut.clear();
    }
    out.remove_prefix(nl + 1);
  }
}

void block_written(void* ctx, const written_block& block) {
  track& t = *static_cast<track*>(ctx);
  find_fix_numbers(t, block.text);
  for (std::size_t i = 0; i < block.partial_listed && t.partial.size() < max_listed_lines; ++i) {
    const std::uint64_t at = block.partial[i];
    if (at < t.block.size())
      t.partial.push_back({block.first_line + at, t.block[static_cast<std::size_t>(at)]});
  }
  t.block.clear();
}

void finish_track(track& t) {
  const auto same = [](const position& a, const position& b) {
    return a.lat == b.lat && a.lon == b.lon;
  };
  if (t.last && (t.drawn.empty() || !same(t.drawn.back(), *t.last))) t.drawn.push_back(*t.last);
}

} // namespace rovlog
