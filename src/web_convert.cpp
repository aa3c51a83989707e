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
// The track is read back from the records as they go out (track.hpp), and the
// summary written as JSON for the page.

#include "console_start.hpp"
#include "convert.hpp"
#include "judgement.hpp"
#include "printable.hpp"
#include "text_source.hpp"
#include "track.hpp"

#include <emscripten.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// clang-format off
EM_JS(int, page_read, (char* buf, std::size_t size), { return Module.rovlog_read(buf, size); });
EM_JS(int, page_write, (const char* data, std::size_t size), {
  return Module.rovlog_write(data, size);
});
// clang-format on

namespace rovlog {
namespace {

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
    rovlog::convert_options options; // one worker, the command line's blocks
    auto s = std::make_unique<web_session>(
        web_session{.name = name,
                    .text = rovlog::make_text_source({nullptr, rovlog::read_in}),
                    .ahead = rovlog::make_read_ahead(),
                    .seen = rovlog::make_track(options.read_block)});
    options.watch = {&s->seen, rovlog::block_written, rovlog::max_listed_lines};
    s->memory = rovlog::make_convert_memory(options);
    return s.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Converts the file, reading it through Module.rovlog_read and handing the log out
// through Module.rovlog_write; 0 when converted, 1 when not (the summary says why).
EMSCRIPTEN_KEEPALIVE int rovlog_web_convert(web_session* s) {
  rovlog::convert_page_file(*s);
  rovlog::finish_track(s->seen);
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
