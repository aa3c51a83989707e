// UTF-16 to UTF-8 as the bytes are read, in a buffer of fixed size, with U+FFFD for
// what is malformed; a UTF-8 byte-order mark dropped; other input passes through
// unchanged.

#include "text_source.hpp"

#include "utf16_ascii.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rovlog {
namespace {

using form = text_source::form;

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char32_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes the UTF-8 form of c (at most U+10FFFF, no surrogate) and returns its length:
// the lead byte, marked with the length, then six bits in each byte after it.
std::size_t put_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  constexpr unsigned char lead_marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
  const std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  for (std::size_t i = length - 1; i > 0; --i, c >>= 6)
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>(lead_marks[length] | c);
  return length;
}

constexpr char32_t byte_order_mark = 0xFEFF;

// The bytes that tell the form: two, or three after EF BB, which may open a UTF-8
// byte-order mark. Only then is a third byte waited for.
std::size_t head_wanted(const text_source& s) {
  return s.head_size >= 2 && s.head[0] == 0xEF && s.head[1] == 0xBB ? 3 : 2;
}

bool head_read(const text_source& s) {
  return s.head_size == head_wanted(s) || s.at_end || s.error != 0;
}

void read_into_head(text_source& s) {
  take_read(s.inner.read(s.inner.ctx, reinterpret_cast<char*>(s.head) + s.head_size,
                         head_wanted(s) - s.head_size),
            s.head_size, s.at_end, s.error);
}

void decide_form(text_source& s) {
  s.kind = form::plain_after_head;
  if (s.head_size == 2 && s.head[0] == 0xFF && s.head[1] == 0xFE) s.kind = form::little;
  if (s.head_size == 2 && s.head[0] == 0xFE && s.head[1] == 0xFF) s.kind = form::big;
  if (s.head_size == 3 && s.head[2] == 0xBF) s.head_given = 3; // a UTF-8 mark: no text
}

// Reads the bytes that tell the form, or fewer at the end of input or on an error,
// and decides the form from them.
void read_head(text_source& s) {
  while (!head_read(s)) read_into_head(s);
  decide_form(s);
}

// Hands out the bytes read to tell the form, then the rest as the inner source gives it.
read_result read_plain_after_head(text_source& s, char* buf, std::size_t size) {
  if (s.head_given < s.head_size && size > 0) {
    const std::size_t n = std::min(size, s.head_size - s.head_given);
    std::memcpy(buf, s.head + s.head_given, n);
    s.head_given += n;
    return {n, 0};
  }
  s.kind = form::plain;
  if (s.at_end || s.error != 0) return {0, s.error};
  return s.inner.read(s.inner.ctx, buf, size);
}

// Moves the odd byte left over to the front and reads more UTF-16 bytes after it.
void refill(text_source& s) {
  const std::size_t left = s.raw_end - s.raw_begin;
  if (left > 0) std::memmove(s.raw.get(), s.raw.get() + s.raw_begin, left);
  s.raw_begin = 0;
  s.raw_end = left;
  take_read(s.inner.read(s.inner.ctx, reinterpret_cast<char*>(s.raw.get()) + left,
                         utf16_buffer_size - left),
            s.raw_end, s.at_end, s.error);
}

// Converts the run of ASCII units at the front of the UTF-16 bytes, as much of it as
// fits `room`, to `out`; returns its length.
std::size_t take_ascii_run(text_source& s, char* out, std::size_t room, bool little) {
  const std::size_t units = std::min((s.raw_end - s.raw_begin) / 2, room);
  const std::size_t n = utf16_ascii::ascii_run(s.raw.get() + s.raw_begin, units, out, little);
  s.raw_begin += 2 * n;
  return n;
}

// Whether a read of UTF-16 gives a character, or the end of input or an error,
// from what is held, without reading the inner source: a whole character waiting to
// be handed out or decoded. A high surrogate needs the unit after it.
bool holds_output(const text_source& s) {
  if (s.pending_begin < s.pending_end || s.at_end || s.error != 0) return true;
  const std::size_t held = s.raw_end - s.raw_begin;
  if (s.high != 0) return held >= 2;
  if (held >= 4) return true;
  return held >= 2 && !is_high_surrogate(
                          utf16_ascii::unit_at(s.raw.get() + s.raw_begin, s.kind == form::little));
}

read_result read_utf16(text_source& s, char* buf, std::size_t size) {
  const bool little = s.kind == form::little;
  std::size_t n = 0;
  // Writes c to buf, or what fits of it, keeping the rest for the next read.
  auto put = [&](char32_t c) {
    if (std::exchange(s.at_text_start, false) && c == byte_order_mark) return;
    if (size - n >= 4) {
      n += put_utf8(c, buf + n);
      return;
    }
    s.pending_begin = 0;
    s.pending_end = put_utf8(c, s.pending);
  };
  for (;;) {
    while (s.pending_begin < s.pending_end && n < size) buf[n++] = s.pending[s.pending_begin++];
    if (s.pending_begin < s.pending_end || n == size) return {n, 0};

    while (s.raw_end - s.raw_begin >= 2 && s.pending_begin == s.pending_end) {
      // Text is mostly ASCII: runs of it go several units at a time, and the unit
      // that ends one (or one that does not fit) the way of any other.
      if (s.high == 0) {
        const std::size_t ascii = take_ascii_run(s, buf + n, size - n, little);
        s.at_text_start = s.at_text_start && ascii == 0;
        n += ascii;
        if (s.raw_end - s.raw_begin < 2) break;
      }
      const unsigned char* p = s.raw.get() + s.raw_begin;
      const char32_t u = utf16_ascii::unit_at(p, little);
      if (s.high != 0) {
        // A high surrogate followed by anything but a low one stands alone; the unit
        // after it is read afresh.
        const char32_t high = s.high;
        s.high = 0;
        if (!is_low_surrogate(u)) {
          put(replacement);
          continue;
        }
        s.raw_begin += 2;
        put(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        continue;
      }
      s.raw_begin += 2;
      if (is_high_surrogate(u))
        s.high = u;
      else
        put(is_low_surrogate(u) ? replacement : u);
    }
    if (s.pending_begin < s.pending_end) continue;
    // What is converted is handed out before waiting for more input.
    if (n > 0) return {n, 0};

    if (s.at_end || s.error != 0) {
      if (s.high != 0) {
        s.high = 0;
        put(replacement);
      } else if (s.raw_end - s.raw_begin == 1) {
        s.raw_begin = s.raw_end; // an odd final byte
        put(replacement);
      } else {
        return {0, s.error};
      }
      continue;
    }
    refill(s);
  }
}

} // namespace

bool text_ready(void* source) {
  auto& s = *static_cast<text_source*>(source);
  if (s.kind == form::plain) return read_ready(s.inner);
  if (s.kind == form::unknown) {
    while (!head_read(s)) {
      if (!read_ready(s.inner)) return false;
      read_into_head(s);
    }
    decide_form(s);
  }
  if (s.kind == form::plain_after_head)
    return s.head_given < s.head_size || s.at_end || s.error != 0 || read_ready(s.inner);
  // What the inner source has is taken in until a character is whole, each read only
  // once the inner source says it will not wait.
  while (!holds_output(s)) {
    if (!read_ready(s.inner)) return false;
    refill(s);
  }
  return true;
}

read_result text_read(void* source, char* buf, std::size_t size) {
  auto& s = *static_cast<text_source*>(source);
  if (s.kind == form::plain) return s.inner.read(s.inner.ctx, buf, size); // ordinary input
  if (s.kind == form::unknown) read_head(s);
  if (s.kind == form::plain_after_head) return read_plain_after_head(s, buf, size);
  return read_utf16(s, buf, size);
}

} // namespace rovlog
