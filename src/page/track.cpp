// The track, from the values the records are written from; see the header.

#include "track.hpp"

#include "fix_record.hpp"
#include "rov_log_record.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

namespace rovlog {
namespace {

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

void widen(shown_value& least, shown_value& most, const shown_value& v) {
  if (!(least.shown <= v.shown)) least = v; // the first one too, against NaN
  if (!(most.shown >= v.shown)) most = v;
}

void follow_record(track& t, const shown_position& seen) {
  const position p{seen.lat.shown, seen.lon.shown};
  if (on_the_globe(p)) {
    widen(t.lat_min, t.lat_max, seen.lat);
    widen(t.lon_min, t.lon_max, seen.lon);
    if (!t.first) t.first = seen;
    t.last = seen;
    keep_for_drawing(t, p);
  } else {
    ++t.unplotted;
  }
  ++t.records;
}

// A line that gave no whole fix: the next line of the range before it when that
// ends on the line before and shows the same fields, else a range of its own while
// there is room for one.
void list_partial_line(track& t, std::uint64_t line, const line_values& v, const position& at) {
  ++t.partial;
  char lat[max_position_field_size], lon[max_position_field_size];
  const auto text = [](const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
  };
  const std::string_view lat_text = text(lat, format_position_field<latitude_field>(lat, v.lat));
  const std::string_view lon_text = text(lon, format_position_field<longitude_field>(lon, v.lon));
  partial_range* const r = t.ranges.empty() ? nullptr : &t.ranges.back();
  if (r && r->last_line + 1 == line && r->lat_text == lat_text && r->lon_text == lon_text)
    r->last_line = line;
  else if (t.ranges.size() < max_listed_ranges)
    t.ranges.push_back({line, line, at, std::string(lat_text), std::string(lon_text)});
  else
    return;
  ++t.partial_listed;
}

} // namespace

track make_track() {
  track t;
  t.drawn.reserve(max_drawn_points + 1);
  t.ranges.reserve(max_listed_ranges);
  return t;
}

void block_written(void* ctx, const written_block& block) {
  track& t = *static_cast<track*>(ctx);
  assert(block.values != nullptr); // the watch asks for them
  const line_values* last_fix_line = nullptr;
  for (std::uint64_t i = 0; i < block.lines; ++i) {
    const line_values& v = block.values[i];
    const shown_position seen{{v.shown_lat, v.lat}, {v.shown_lon, v.lon}};
    follow_record(t, seen);
    if (v.fields < max_scanned_fields)
      list_partial_line(t, block.first_line + i, v, {seen.lat.shown, seen.lon.shown});
    if (reads_as_fix(v.fields)) {
      if (!t.first_fix)
        t.first_fix = scanned_fix_number(block.text.begin + v.start, block.text.end);
      last_fix_line = &v;
    }
  }
  if (last_fix_line)
    t.last_fix = scanned_fix_number(block.text.begin + last_fix_line->start, block.text.end);
}

void finish_track(track& t) {
  if (!t.last) return;
  const position end{t.last->lat.shown, t.last->lon.shown};
  if (t.drawn.empty() || t.drawn.back().lat != end.lat || t.drawn.back().lon != end.lon)
    t.drawn.push_back(end);
}

bool on_the_globe(const position& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lon) && std::fabs(p.lat) <= 90 &&
         std::fabs(p.lon) <= 360;
}

std::string latitude_text(double degrees) {
  char text[max_position_field_size];
  return {text, format_position_field<latitude_field>(text, degrees)};
}

std::string longitude_text(double degrees) {
  char text[max_position_field_size];
  return {text, format_position_field<longitude_field>(text, degrees)};
}

} // namespace rovlog
