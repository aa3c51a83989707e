#pragma once
// A byte source that converts UTF-16 input, told by its byte-order mark, to UTF-8.

#include "byte_io.hpp"

#include <cstddef>
#include <memory>

namespace rovlog {

// A byte source that hands out the text of another as UTF-8. The first two bytes
// decide: a UTF-16 byte-order mark, FF FE (little-endian) or FE FF (big-endian),
// makes the rest be read as UTF-16 and converted, the mark dropped; any other input
// is handed out as it is, at the cost of one test per read. Malformed UTF-16 (a lone
// surrogate, an odd final byte) becomes U+FFFD. Memory is fixed: one buffer of
// UTF-16 bytes, had when the source is made.
struct utf16_source {
  enum class form : unsigned char { unknown, plain_after_head, plain, little, big };

  byte_source inner;
  form kind = form::unknown;
  unsigned char head[2] = {}; // the first bytes, read to tell the form
  std::size_t head_size = 0;
  std::size_t head_given = 0;
  std::unique_ptr<unsigned char[]> raw; // UTF-16 bytes not yet converted
  std::size_t raw_begin = 0;
  std::size_t raw_end = 0;
  char32_t high = 0;    // a high surrogate waiting for the unit after it
  char pending[4] = {}; // the UTF-8 of a character that did not fit the last read
  std::size_t pending_begin = 0;
  std::size_t pending_end = 0;
  bool at_end = false;
  int error = 0; // the inner source's error, handed on after the bytes before it
};

// Size of the buffer of UTF-16 bytes.
constexpr std::size_t utf16_buffer_size = std::size_t{64} << 10;

// Throws std::bad_alloc when the buffer cannot be had.
inline utf16_source make_utf16_source(byte_source inner) {
  utf16_source s;
  s.inner = inner;
  s.raw.reset(new unsigned char[utf16_buffer_size]);
  return s;
}

// Starts s anew on the source it reads, with the buffer it has: no memory is had.
// (clang's static analyzer, losing track of what a std::optional holds across the
// assignment, reports the buffers of the other sources beside s as leaked.)
inline void restart_utf16_source(utf16_source& s) {
  utf16_source fresh;
  fresh.inner = s.inner;
  fresh.raw = std::move(s.raw);
  s = std::move(fresh);
} // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)

read_result utf16_read(void* source, char* buf, std::size_t size);

// Whether a read would return without waiting: the source holds a whole character
// to hand out, or the inner source says its read would not wait. To tell, it takes
// in, without waiting, what the inner source has: the first two bytes, or the rest
// of a character begun.
bool utf16_ready(void* source);

inline byte_source utf8_text_source(utf16_source& s) {
  return {&s, utf16_read, utf16_ready};
}

} // namespace rovlog
