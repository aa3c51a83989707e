#pragma once

// Paths as diagnostics show them. A path is the user's bytes, and a terminal takes
// control characters in it as commands (clear the screen, set the window title, go
// back to the start of the line and print over the message), so those are shown as
// escapes instead; every other byte, UTF-8 included, is shown as it is.

#include <string>
#include <string_view>

namespace rovlog {

// `text` with each control character (C0 and DEL) as an escape: "\t", "\n", "\r",
// or a backslash and three octal digits ("\033" for ESC).
std::string printable(std::string_view text);

} // namespace rovlog
