// The converter inside the browser page (built with Emscripten only): a file the page
// reads is judged and converted by the same code as the command line's, and the
// track is read back from the records as they go out, for the page's plot.
//
// The page's worker calls the functions at the end, one conversion at a time. The
// core pulls the file's bytes and pushes the log's through two functions the worker
// sets on the module, rovlog_read and rovlog_write: the worker reads the file in
// slices as the core asks (FileReaderSync), and turns the log into Blob parts as it
// comes, so that neither the file nor the log is ever whole in the page's memory.
// The run takes the one-thread path: a page opened from a file has no shared memory
// for threads, and one worker converts as the command line does for a small file.
//
// The track: each record's latitude and longitude, as the log writes them, are read
// back as it goes out. The records of a block are all out before the conversion
// tells of the block (block_watch), with the numbers of its lines that gave no whole
// fix, so the positions of the block's records are kept until then to mark those
// lines. For drawing, about every stride-th record is kept (every other kept point
// is dropped, and the stride doubled, whenever the points fill their room), and the
// last record on the globe is added at the end.

#include "console_start.hpp"
#include "convert.hpp"
#include "fix_record.hpp"
#include "judgement.hpp"
#include "printable.hpp"
#include "rov_log_record.hpp"
#include "text_source.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// clang-format off
EM_JS(int, page_read, (char* buf, std::size_t size), { return Module.rovlog_read(buf, size); });
EM_JS(int, page_write, (const char* data, std::size_t size), {
  return Module.rovlog_write(data, size);
});
// clang-format on

namespace rovlog {
namespace {

struct position {
  double lat;
  double lon;
};

// Points kept for drawing at most, and lines without a whole fix listed at most.
constexpr std::size_t max_drawn_points = std::size_t{1} << 18;
constexpr std::size_t max_listed_lines = 1000;

struct partial_line {
  std::uint64_t line;
  position at;
};

struct track {
  std::string cut;             // a record cut between two writes
  std::vector<position> block; // the records of the block going out
  std::vector<position> drawn; // about every stride-th record on the globe
  std::uint64_t stride = 1;
  std::uint64_t records = 0;           // records read back
  std::optional<position> first, last; // the first and last records on the globe
  double lat_min = HUGE_VAL, lat_max = -HUGE_VAL, lon_min = HUGE_VAL, lon_max = -HUGE_VAL;
  std::uint64_t unplotted = 0;       // records without a position on the globe
  std::vector<partial_line> partial; // the first max_listed_lines of them
  std::optional<std::int64_t> first_fix, last_fix;
};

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

// A position field as the log writes it: a hemisphere letter, whole degrees (after
// spaces), the separator and minutes with decimals. NaN where it holds other text
// (an infinite or NaN value, or degrees of more than 15 digits, which no place on
// the globe has). Read by hand: the C library's strtod, in software floating point
// here, took most of a conversion's time.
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

// Latitude and longitude, fields 4 and 5 of a record (from the text after the head).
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

// Reads the records back from what goes out, whole or cut anywhere.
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

int write_out(void* ctx, const char* data, std::size_t size) {
  read_back_records(*static_cast<track*>(ctx), {data, size});
  const int written = page_write(data, size);
  return written == 0 ? 0 : EIO;
}

read_result read_in(void*, char* buf, std::size_t size) {
  const int got = page_read(buf, size); // below 0: the page could not read the file
  if (got < 0) return {0, EIO};
  return {static_cast<std::size_t>(got), 0};
}

// The JSON of the summary, written by hand: a few fields, numbers and two names.
void put_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void put_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  out += text;
}

void put_json_position(std::string& out, const std::optional<position>& p) {
  if (!p || !on_the_globe(*p)) {
    out += "null";
    return;
  }
  out += '[';
  put_json_number(out, p->lat);
  out += ',';
  put_json_number(out, p->lon);
  out += ']';
}

} // namespace

struct web_session {
  std::string name;
  text_source text;
  read_ahead ahead;
  convert_memory_ptr memory;
  track seen;
  bool converted = false;
  std::string reason;
  line_counts counts;
  std::string summary;
};

namespace {

void refuse(web_session& s, std::string reason) {
  s.converted = false;
  s.reason = std::move(reason);
}

void convert_page_file(web_session& s) {
  const first_block first = read_first_block(s.ahead, text_bytes(s.text), read_kind::file);
  if (!first.holds_fix && first.error != 0)
    return refuse(s, std::string("unable to read it: ") + std::strerror(first.error));
  if (!first.holds_fix && !first.empty)
    return refuse(s, first.full ? no_fix_in_block_reason : no_fix_reason);
  const convert_result result =
      convert_stream(*s.memory, read_ahead_source(s.ahead), {&s.seen, write_out});
  s.counts = result.counts;
  switch (result.status) {
  case convert_status::ok:
    s.converted = true;
    return;
  case convert_status::read_failed:
    return refuse(s, std::string("unable to read it: ") + std::strerror(result.error));
  case convert_status::write_failed:
    return refuse(s, std::string("unable to hand out its log: ") + std::strerror(result.error));
  case convert_status::no_memory:
    return refuse(s, "not enough memory");
  }
}

void write_summary(web_session& s) {
  std::string& j = s.summary;
  const track& t = s.seen;
  j = "{\"name\":";
  put_json_string(j, s.name);
  j += ",\"log_name\":";
  put_json_string(j, dropped_log_path(s.name));
  j += s.converted ? ",\"converted\":true" : ",\"converted\":false";
  j += ",\"reason\":";
  put_json_string(j, s.reason);
  j += ",\"records\":" + std::to_string(s.counts.lines);
  j += ",\"partial\":" + std::to_string(s.counts.partial);
  j += ",\"partial_text\":";
  put_json_string(j, s.counts.partial > 0 ? no_whole_fix_text(s.counts) : "");
  j += ",\"partial_lines\":[";
  for (std::size_t i = 0; i < t.partial.size(); ++i) {
    j += i > 0 ? ",[" : "[";
    j += std::to_string(t.partial[i].line) + ",";
    put_json_number(j, t.partial[i].at.lat);
    j += ",";
    put_json_number(j, t.partial[i].at.lon);
    j += "]";
  }
  j += "],\"first_fix\":" + (t.first_fix ? std::to_string(*t.first_fix) : "null");
  j += ",\"last_fix\":" + (t.last_fix ? std::to_string(*t.last_fix) : "null");
  const bool ranged = t.lat_min <= t.lat_max;
  for (const auto& [key, value] : {std::pair{"lat_min", t.lat_min},
                                   {"lat_max", t.lat_max},
                                   {"lon_min", t.lon_min},
                                   {"lon_max", t.lon_max}}) {
    j += ",\"";
    j += key;
    j += "\":";
    put_json_number(j, ranged ? value : NAN);
  }
  j += ",\"start\":";
  put_json_position(j, t.first);
  j += ",\"end\":";
  put_json_position(j, t.last);
  j += ",\"unplotted\":" + std::to_string(t.unplotted) + "}";
}

} // namespace
} // namespace rovlog

using rovlog::web_session;

extern "C" {

// A session for the file of this name (UTF-8), with all the memory of its
// conversion; null when that memory cannot be had.
EMSCRIPTEN_KEEPALIVE web_session* rovlog_web_start(const char* name) {
  try {
    auto* s = new web_session{.name = name,
                              .text = rovlog::make_text_source({nullptr, rovlog::read_in}),
                              .ahead = rovlog::make_read_ahead()};
    rovlog::convert_options options; // one worker, the command line's blocks
    options.watch = {&s->seen, rovlog::block_written, rovlog::max_listed_lines};
    s->memory = rovlog::make_convert_memory(options);
    s->seen.block.reserve(options.read_block + 2); // a block's lines at most
    s->seen.drawn.reserve(rovlog::max_drawn_points + 1);
    s->seen.partial.reserve(rovlog::max_listed_lines);
    s->seen.cut.reserve(rovlog::max_rov_log_record_size);
    return s;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Converts the file, reading it through Module.rovlog_read and handing the log out
// through Module.rovlog_write; 0 when converted, 1 when not (the summary says why).
EMSCRIPTEN_KEEPALIVE int rovlog_web_convert(web_session* s) {
  rovlog::convert_page_file(*s);
  rovlog::track& t = s->seen;
  const auto same = [](const rovlog::position& a, const rovlog::position& b) {
    return a.lat == b.lat && a.lon == b.lon;
  };
  if (t.last && (t.drawn.empty() || !same(t.drawn.back(), *t.last))) t.drawn.push_back(*t.last);
  rovlog::write_summary(*s);
  return s->converted ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* rovlog_web_summary(web_session* s) {
  return s->summary.c_str();
}

EMSCRIPTEN_KEEPALIVE const double* rovlog_web_points(web_session* s) {
  static_assert(sizeof(rovlog::position) == 2 * sizeof(double));
  return reinterpret_cast<const double*>(s->seen.drawn.data());
}

EMSCRIPTEN_KEEPALIVE std::size_t rovlog_web_point_count(web_session* s) {
  return s->seen.drawn.size();
}

EMSCRIPTEN_KEEPALIVE void rovlog_web_end(web_session* s) {
  delete s;
}

} // extern "C"
