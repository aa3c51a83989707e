#pragma once
// The browser page's core: a file the page reads, judged and converted by the same
// code as the command line's, with its track and a summary for the page. It reads
// and writes only through the two functions it is given; the page's build binds
// them to its worker (web_entry.cpp), and the tests to stand-ins.

#include "track.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace rovlog {

struct web_io {
  void* ctx = nullptr;
  // The next bytes of the file, at most size of them at buf: how many, 0 at its end,
  // below 0 when the file could not be read.
  int (*read)(void* ctx, char* buf, std::size_t size) = nullptr;
  // Takes size bytes of the log: 0 when they were taken, anything else when not.
  int (*write)(void* ctx, const char* data, std::size_t size) = nullptr;
};

struct web_session;
struct web_session_free {
  void operator()(web_session* s) const noexcept;
};
using web_session_ptr = std::unique_ptr<web_session, web_session_free>;

// A session for the file of this name (UTF-8), with all the memory of its
// conversion; null when that memory cannot be had.
web_session_ptr start_web_session(const char* name, web_io io);

// Converts the file once and writes the summary; true when converted (else the
// summary says why not).
bool convert_web_file(web_session& s);

// The summary, as JSON, once converted: the names, whether converted and why not,
// the counts, the ranges of lines without a whole fix, fix numbers, extremes,
// start and end.
const std::string& web_summary(const web_session& s);

// The track, for its points.
const track& web_track(const web_session& s);

} // namespace rovlog
