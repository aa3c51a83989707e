#pragma once
// A byte source and a byte sink in memory, for tests of the block reader, the
// output buffer, the conversion and the UTF-16 source.

#include "block_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace memory_io {

// Hands out the input in pieces of the given sizes (the last one repeating), then
// either the end or an error.
struct source {
  std::string data;
  std::vector<std::size_t> pieces{SIZE_MAX};
  int error_at_end = 0;
  // The bytes from here on have not come yet, as in a pipe whose writer is still
  // open: a read there would wait, and as_polled_source's ready says so. A read
  // stops short of it.
  std::size_t waits_at = SIZE_MAX;
  std::size_t pos = 0;
  std::size_t reads = 0;
  std::size_t waits = 0; // reads made where they would wait
};

inline rovlog::read_result read(void* ctx, char* buf, std::size_t size) {
  auto* s = static_cast<source*>(ctx);
  const std::size_t piece = s->pieces[std::min(s->reads++, s->pieces.size() - 1)];
  std::size_t n = std::min({piece, size, s->data.size() - s->pos});
  if (s->pos < s->waits_at)
    n = std::min(n, s->waits_at - s->pos);
  else
    ++s->waits; // the bytes came after the wait
  if (n == 0 && s->error_at_end != 0) return {0, s->error_at_end};
  s->data.copy(buf, n, s->pos);
  s->pos += n;
  return {n, 0};
}

inline bool ready(void* ctx) {
  const auto* s = static_cast<const source*>(ctx);
  return s->pos < s->waits_at;
}

struct sink {
  std::string data;
  int fail_after = -1; // number of successful writes before failing with ENOSPC
  int writes = 0;      // calls, failed ones included
};

inline int write(void* ctx, const char* data, std::size_t size) {
  auto* s = static_cast<sink*>(ctx);
  ++s->writes;
  if (s->fail_after == 0) return ENOSPC;
  if (s->fail_after > 0) --s->fail_after;
  s->data.append(data, size);
  return 0;
}

// A source that cannot tell whether a read would wait.
inline rovlog::byte_source as_source(source& s) {
  return {&s, read};
}
// A source that tells whether a read would wait.
inline rovlog::byte_source as_polled_source(source& s) {
  return {&s, read, ready};
}
inline rovlog::byte_sink as_sink(sink& s) {
  return {&s, write};
}

} // namespace memory_io
