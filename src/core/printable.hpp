#pragma once

// Paths as diagnostics show them. A path is the user's bytes, and a terminal takes
// control characters in it as commands (clear the screen, set the window title, go
// back to the start of the line and print over the message), so those are shown as
// escapes instead. That covers the C1 controls too, whether written in UTF-8 or as
// single bytes, since many terminals obey them as well. The bidirectional controls
// are escaped as well: they reorder the text that follows, so a path could be shown
// reading as another. Every other character, UTF-8 included, is shown as it is, and
// so is any other byte that is not UTF-8 (a Latin-1 path looks as it always did).

#include <string>
#include <string_view>

namespace rovlog {

// `text` with each control character as an escape: "\t", "\n", "\r", or a
// backslash and three octal digits per byte ("\033" for ESC, "\302\233" for U+009B
// in UTF-8, "\233" for a lone byte 0x9B, "\342\200\256" for U+202E). Escaped are the
// C0 controls and DEL; the C1 controls U+0080-U+009F in valid UTF-8, and the bytes
// 0x80-0x9F that are not part of a valid UTF-8 sequence; and the bidirectional
// embeddings, overrides and isolates U+202A-U+202E and U+2066-U+2069.
std::string printable(std::string_view text);

} // namespace rovlog
