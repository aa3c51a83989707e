// The browser page's core: the command line's judgement of the first block and its
// conversion on one worker, with the track followed through the block watch, and
// the summary written as JSON for the page; see the header.

#include "web_convert.hpp"

#include "convert.hpp"
#include "log_name.hpp"
#include "run_note.hpp"
#include "text_judgement.hpp"
#include "text_source.hpp"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace rovlog {

// Converts one file, read and written through the caller's callbacks, into ROV log records and
// builds a JSON summary of the run. start_web_session wires a session together; convert_web_file
// then judges the first block, converts the stream, completes the track and writes the summary,
// which web_summary and web_track hand out. The text source and the block watch hold pointers into
// the session itself, so it must stay at one address while they are in use. Nothing resets the
// track or the text source between calls, so a session serves one file.
struct web_session {
  web_io io;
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

// The delete needs the complete type, so it stands after the struct's definition.
void web_session_free::operator()(web_session* s) const noexcept {
  delete s;
}

namespace {

// A negative count from the callback means failure and becomes EIO; zero passes on as a read of no
// bytes without an error.
read_result read_in(void* ctx, char* buf, std::size_t size) {
  const web_io& io = *static_cast<const web_io*>(ctx);
  const int got = io.read(io.ctx, buf, size);
  return got < 0 ? read_result{0, EIO} : read_result{static_cast<std::size_t>(got), 0};
}

int write_out(void* ctx, const char* data, std::size_t size) {
  const web_io& io = *static_cast<const web_io*>(ctx);
  return io.write(io.ctx, data, size) == 0 ? 0 : EIO;
}

// The JSON of the summary, written by hand: a few fields, numbers and texts.
std::string json_string(std::string_view text) {
  std::string out = "\"";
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
  return out + '"';
}

// JSON has no NaN or infinity, so those become null. Seventeen significant digits are enough for
// the page to read back the same double.
std::string json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string json_text_pair(std::string_view first, std::string_view second) {
  return '[' + json_string(first) + ',' + json_string(second) + ']';
}

// [latitude, longitude] as the log writes them.
std::string json_seen(const std::optional<shown_position>& p) {
  return p ? json_text_pair(latitude_text(p->lat.value), longitude_text(p->lon.value)) : "null";
}

// [least, most] as the log writes them, or null without a record on the globe.
std::string json_extent(const shown_value& least, const shown_value& most,
                        std::string (*text)(double)) {
  // The first record on the globe replaces the NaN in both ends at once, so testing the least
  // alone is enough.
  return std::isnan(least.shown) ? "null" : json_text_pair(text(least.value), text(most.value));
}

// As text: JSON's numbers are doubles in the page, exact to 2^53 only.
std::string json_fix(const std::optional<std::int64_t>& fix) {
  return fix ? '"' + std::to_string(*fix) + '"' : "null";
}

void refuse(web_session& s, std::string reason) {
  s.converted = false;
  s.reason = std::move(reason);
}

// A read error refuses the file here only when the block holds no fix; an empty file without an
// error goes on to the conversion. Both refusals come before anything is written.
void convert_page_file(web_session& s) {
  const first_block first = read_first_block(s.ahead, text_bytes(s.text), read_kind::file);
  if (!first.holds_fix && first.error != 0)
    return refuse(s, std::string("unable to read it: ") + std::strerror(first.error));
  if (!first.holds_fix && !first.empty) return refuse(s, no_fix_reason(first.full));
  const convert_result result =
      convert_stream(*s.memory, read_ahead_source(s.ahead), {&s.io, write_out});
  // Taken before the status is looked at, so the summary of a failed conversion carries its counts
  // too.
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
  j = "{\"name\":" + json_string(s.name);
  j += ",\"log_name\":" + json_string(log_path_for(s.name));
  j += s.converted ? ",\"converted\":true" : ",\"converted\":false";
  j += ",\"reason\":" + json_string(s.reason);
  j += ",\"records\":" + std::to_string(s.counts.lines);
  j += ",\"partial\":" + std::to_string(s.counts.partial);
  j += ",\"partial_text\":" + json_string(s.counts.partial > 0 ? no_whole_fix_text(s.counts) : "");
  // [first line, last line, latitude text, longitude text, latitude, longitude]
  j += ",\"partial_ranges\":[";
  for (const partial_range& r : t.ranges) {
    // The address comparison finds the first range, which takes no comma before it; without ranges
    // the array stays [].
    j += &r == &t.ranges.front() ? "[" : ",[";
    j += std::to_string(r.first_line) + ',' + std::to_string(r.last_line) + ',';
    j += json_string(r.lat_text) + ',' + json_string(r.lon_text) + ',';
    j += json_number(r.at.lat) + ',' + json_number(r.at.lon) + ']';
  }
  // Less than "partial" when lines needed a new range after max_listed_ranges were taken: those
  // are counted but not listed.
  j += "],\"partial_listed\":" + std::to_string(t.partial_listed);
  j += ",\"first_fix\":" + json_fix(t.first_fix);
  j += ",\"last_fix\":" + json_fix(t.last_fix);
  j += ",\"lat_range\":" + json_extent(t.lat_min, t.lat_max, latitude_text);
  j += ",\"lon_range\":" + json_extent(t.lon_min, t.lon_max, longitude_text);
  j += ",\"start\":" + json_seen(t.first);
  j += ",\"end\":" + json_seen(t.last);
  j += ",\"unplotted\":" + std::to_string(t.unplotted) + "}";
}

} // namespace

web_session_ptr start_web_session(const char* name, web_io io) {
  try {
    web_session_ptr s(new web_session);
    s->io = io;
    s->name = name;
    s->ahead = make_read_ahead();
    s->seen = make_track();
    // Points at the session's copy of io, because the parameter is gone once this function
    // returns.
    s->text = make_text_source({&s->io, read_in});
    // One worker, the command line's blocks.
    s->memory = make_convert_memory({.watch = {&s->seen, block_written, true}});
    return s;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The summary is written for a refused file as well, and then carries the reason.
bool convert_web_file(web_session& s) {
  convert_page_file(s);
  finish_track(s.seen);
  write_summary(s);
  return s.converted;
}

// Empty until convert_web_file has run; the reference is good only while the session lives.
const std::string& web_summary(const web_session& s) {
  return s.summary;
}

const track& web_track(const web_session& s) {
  return s.seen;
}

} // namespace rovlog
