#pragma once
// Where two texts of any size first differ, told in a few lines: the outputs compared
// here run to megabytes, and a failure that prints them whole, or diffs them, floods
// the log and can exhaust memory. Used by the tests and by the fuzz targets, which do
// not link the test framework.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace first_difference {

// At most this many bytes of a line are shown, around the first difference.
constexpr std::size_t shown_bytes = 240;

// Bytes as C escapes where they are not printable ASCII, so that a lost byte of a
// multibyte character shows, and a NUL or a carriage return does not cut the report.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

// Empty when got == want; else which line (a record, for the logs) differs first,
// by number (from 1), with its byte offset and both versions of it, and the sizes in
// lines and bytes. A line longer than shown_bytes is shown in a window around the
// difference, so that text without line feeds is bounded too.
inline std::string describe(std::string_view got, std::string_view want,
                            std::string_view line = "line") {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return {};
  const auto at = static_cast<std::size_t>(g - got.begin());
  const std::size_t start = at == 0 ? 0 : want.rfind('\n', at - 1) + 1; // npos + 1 is 0
  const std::size_t from = at - start > shown_bytes / 2 ? at - shown_bytes / 2 : start;
  const auto shown = [&](std::string_view s) -> std::string {
    if (start >= s.size()) return "(none: the text ends before it)";
    const std::size_t end = std::min(s.find('\n', start), s.size());
    const std::size_t to = std::min(end, from + shown_bytes);
    return std::string(from > start ? "..." : "") + '"' + escaped(s.substr(from, to - from)) + '"' +
           (to < end ? "..." : "") + (end < s.size() ? "" : " (no line feed)");
  };
  const auto lines = [](std::string_view s) { return std::count(s.begin(), s.end(), '\n'); };
  const auto number = std::count(want.begin(), want.begin() + static_cast<long>(start), '\n') + 1;
  return std::string(line) + ' ' + std::to_string(number) + " differs first, at byte " +
         std::to_string(at) + " (column " + std::to_string(at - start + 1) + "): got " +
         std::to_string(lines(got)) + " " + std::string(line) + "s, " + std::to_string(got.size()) +
         " bytes; want " + std::to_string(lines(want)) + " " + std::string(line) + "s, " +
         std::to_string(want.size()) + " bytes\n  got  " + shown(got) + "\n  want " + shown(want);
}

} // namespace first_difference
