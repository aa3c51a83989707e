// The page's core as its worker calls it (built with Emscripten only): the
// session's functions exported by name, and its reads and writes bound to the two
// functions the worker sets on the module, Module.rovlog_read and
// Module.rovlog_write.
//
// The worker reads the file in slices as the core asks (FileReaderSync), and turns
// the log into Blob parts as it comes, so that neither the file nor the log is ever
// whole in the page's memory. The run takes the one-thread path: a page opened from
// a file has no shared memory for threads, and one worker converts as the command
// line does for a small file.

#include "web_convert.hpp"

#include <emscripten.h>

#include <cstddef>

// With web_io's context first, so that they are web_io's functions themselves; the
// page has no context to give.
// clang-format off
EM_JS(int, page_read, (void* ctx, char* buf, std::size_t size), {
  return Module.rovlog_read(buf, size);
});
EM_JS(int, page_write, (void* ctx, const char* data, std::size_t size), {
  return Module.rovlog_write(data, size);
});
// clang-format on

using rovlog::web_session;

extern "C" {

EMSCRIPTEN_KEEPALIVE web_session* rovlog_web_start(const char* name) {
  return rovlog::start_web_session(name, {nullptr, page_read, page_write}).release();
}

// 0 when converted, 1 when not (the summary says why).
EMSCRIPTEN_KEEPALIVE int rovlog_web_convert(web_session* s) {
  return rovlog::convert_web_file(*s) ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* rovlog_web_summary(web_session* s) {
  return rovlog::web_summary(*s).c_str();
}

EMSCRIPTEN_KEEPALIVE const double* rovlog_web_points(web_session* s) {
  static_assert(sizeof(rovlog::position) == 2 * sizeof(double));
  return reinterpret_cast<const double*>(rovlog::web_track(*s).drawn.data());
}

EMSCRIPTEN_KEEPALIVE std::size_t rovlog_web_point_count(web_session* s) {
  return rovlog::web_track(*s).drawn.size();
}

EMSCRIPTEN_KEEPALIVE void rovlog_web_end(web_session* s) {
  rovlog::web_session_free{}(s);
}

} // extern "C"
