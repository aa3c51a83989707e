// Control characters in paths as escapes, for diagnostics.

#include "printable.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace rovlog {

namespace {

// The character at the start of `text` (not empty) if it is valid UTF-8 of more
// than one byte: its code point and length. Strict: an overlong form, a surrogate,
// a code point above U+10FFFF or a sequence cut short is no character, and its
// first byte stands alone (length 0).
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};

Utf8Char multibyte_char(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The length from the lead byte's leading ones, the bits after them, and the least
  // code point that needs that length.
  const auto length = static_cast<std::size_t>(std::countl_one(lead));
  if (length < 2 || length > 4 || text.size() < length) return {};
  char32_t code = lead & (0x7FU >> length);
  constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80) return {};
    code = (code << 6) | (next & 0x3FU);
  }
  if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {};
  return {code, length};
}

// Terminals obey the C1 controls as they do C0 (0x9B starts a command as ESC [
// does); the bidirectional controls and marks (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) reorder what follows them on screen, so that a path
// could read as another; the line and paragraph separators (U+2028, U+2029) break a
// line as a line feed does.
bool is_c1_or_bidi_control(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

void append_octal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

} // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto [code, length] = multibyte_char(text);
    if (length != 0) {
      const std::string_view bytes = text.substr(0, length);
      if (is_c1_or_bidi_control(code)) {
        for (const char c : bytes) append_octal(out, static_cast<unsigned char>(c));
      } else {
        out += bytes;
      }
      text.remove_prefix(length);
      continue;
    }
    // One byte: ASCII, or a byte that starts no valid UTF-8 (a Latin-1 letter, say).
    const char c = text[0];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F || is_c1_or_bidi_control(byte)) {
      append_octal(out, byte);
    } else {
      out += c;
    }
    text.remove_prefix(1);
  }
  return out;
}

} // namespace rovlog
