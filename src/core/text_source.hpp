#pragma once
// The text of an input, as every input is read: UTF-16, told by its byte-order mark,
// converted to UTF-8, and a UTF-8 byte-order mark dropped, so that nothing after
// this source meets either.

#include "byte_io.hpp"

#include <cstddef>
#include <memory>

namespace rovlog {

// A byte source that hands out the text of another as UTF-8. The first bytes decide:
// a UTF-16 byte-order mark, FF FE (little-endian) or FE FF (big-endian), makes the
// rest be read as UTF-16 and converted, the mark dropped; a UTF-8 byte-order mark,
// EF BB BF, is dropped; any other input is handed out as it is, at the cost of one
// test per read. A U+FEFF that opens the text after a UTF-16 mark is dropped too.
// Only the very start: a mark later in the text is text. Malformed UTF-16 (a lone
// surrogate, an odd final byte) becomes U+FFFD. Memory is fixed: one buffer of
// UTF-16 bytes, had when the source is made.
struct text_source {
  enum class form : unsigned char { unknown, plain_after_head, plain, little, big };

  byte_source inner;
  form kind = form::unknown;
  unsigned char head[3] = {}; // the first bytes, read to tell the form
  std::size_t head_size = 0;
  std::size_t head_given = 0;
  std::unique_ptr<unsigned char[]> raw; // UTF-16 bytes not yet converted
  std::size_t raw_begin = 0;
  std::size_t raw_end = 0;
  bool at_text_start = true; // UTF-16: no character handed out yet
  char32_t high = 0;         // a high surrogate waiting for the unit after it
  char pending[4] = {};      // the UTF-8 of a character that did not fit the last read
  std::size_t pending_begin = 0;
  std::size_t pending_end = 0;
  bool at_end = false;
  int error = 0; // the inner source's error, handed on after the bytes before it
};

// The bytes of an input that hold at least text bytes of its text, in any form:
// UTF-16 takes at most two bytes for each byte of the UTF-8 it gives (an ASCII
// character), after its 2-byte mark and with a character cut at the end.
constexpr std::size_t input_bytes_for_text(std::size_t text) {
  return 2 * text + 4;
}

// Size of the buffer of UTF-16 bytes.
constexpr std::size_t utf16_buffer_size = std::size_t{64} << 10;

// Throws std::bad_alloc when the buffer cannot be had.
inline text_source make_text_source(byte_source inner) {
  text_source s;
  s.inner = inner;
  s.raw.reset(new unsigned char[utf16_buffer_size]);
  return s;
}

// Starts s anew on the source it reads, with the buffer it has: no memory is had.
// (clang's static analyzer, losing track of what a std::optional holds across the
// assignment, reports the buffers of the other sources beside s as leaked.)
inline void restart_text_source(text_source& s) {
  s = text_source{.inner = s.inner, .raw = std::move(s.raw)};
} // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)

read_result text_read(void* source, char* buf, std::size_t size);

// Whether a read would return without waiting: the source holds a whole character
// to hand out, or the inner source says its read would not wait. To tell, it takes
// in, without waiting, what the inner source has: the first two bytes, or the rest
// of a character begun.
bool text_ready(void* source);

inline byte_source text_bytes(text_source& s) {
  return {&s, text_read, text_ready};
}

} // namespace rovlog
