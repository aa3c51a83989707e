// Control characters in paths as escapes, for diagnostics.

#include "printable.hpp"

namespace rovlog {

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, since where char is signed the UTF-8 bytes from 0x80 up are negative and would be
    // escaped as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += '\\';
      // The top two bits, then three and three: DEL (127) gives 1, 7, 7, so "\177".
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out;
}

} // namespace rovlog
