// Paths as diagnostics show them: control characters escaped, all else as it is.

#include "printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string path;
  std::string shown;
};

TEST(Printable, EscapesControlCharactersOnly) {
  const Case cases[] = {
      {"dive 7/fixes.txt", "dive 7/fixes.txt"},
      {"C:\\dives\\fixés 日本.txt", "C:\\dives\\fixés 日本.txt"},
      {"\x1B]0;owned\a\x1B[2J\rfake: ok", "\\033]0;owned\\007\\033[2J\\rfake: ok"},
      {"a\nb\tc", "a\\nb\\tc"},
      {std::string("\0\x01\x1F\x7F\x80\xFF", 6), std::string("\\000\\001\\037\\177\\200\xFF")},
  };
  for (const auto& c : cases) EXPECT_EQ(rovlog::printable(c.path), c.shown) << c.shown;
}

// C1 controls (as UTF-8 or as lone bytes), bidirectional controls and marks and
// the line and paragraph separators are escaped
// byte by byte; UTF-8 is decoded strictly, and a byte that starts no valid
// sequence stands alone.
TEST(Printable, EscapesC1AndBidiControls) {
  const Case cases[] = {
      // C1 controls.
      {"a\xC2\x9BJb", "a\\302\\233Jb"}, // U+009B CSI in UTF-8
      {"a\x9BJb", "a\\233Jb"},          // lone byte 0x9B
      {"\x80\x9F", "\\200\\237"},       // lone continuation bytes
      {"\xC2\x80", "\\302\\200"},       // U+0080
      {"\xC2\x9F", "\\302\\237"},       // U+009F
      {"\xC2\xA0", "\xC2\xA0"},         // U+00A0 no-break space
      {"\x7F", "\\177"},                // U+007F DEL
      // Bidirectional controls and marks, the line and paragraph separators, and
      // their neighbours.
      {"evil\xE2\x80\xAEtxt.exe", "evil\\342\\200\\256txt.exe"}, // U+202E
      {"\xD8\x9C", "\\330\\234"},                                // U+061C Arabic letter mark
      {"\xD8\x9B", "\xD8\x9B"},                                  // U+061B
      {"\xE2\x80\x8D", "\xE2\x80\x8D"},                          // U+200D
      {"\xE2\x80\x8E", "\\342\\200\\216"},                       // U+200E left-to-right mark
      {"\xE2\x80\x8F", "\\342\\200\\217"},                       // U+200F right-to-left mark
      {"\xE2\x80\x90", "\xE2\x80\x90"},                          // U+2010
      {"\xE2\x80\xA7", "\xE2\x80\xA7"},                          // U+2027
      {"\xE2\x80\xA8", "\\342\\200\\250"},                       // U+2028 line separator
      {"\xE2\x80\xA9", "\\342\\200\\251"},                       // U+2029 paragraph separator
      {"\xE2\x80\xAA", "\\342\\200\\252"},                       // U+202A
      {"\xE2\x80\xAF", "\xE2\x80\xAF"},                          // U+202F
      {"\xE2\x81\xA5", "\xE2\x81\xA5"},                          // U+2065
      {"\xE2\x81\xA6", "\\342\\201\\246"},                       // U+2066
      {"\xE2\x81\xA9", "\\342\\201\\251"},                       // U+2069
      {"\xE2\x81\xAA", "\xE2\x81\xAA"},                          // U+206A
      // Other characters as they are.
      {"é中\xF0\x9F\x90\x99", "é中\xF0\x9F\x90\x99"}, // é, 中, an emoji
      {"caf\xE9", "caf\xE9"},                         // Latin-1 é
      // Not valid UTF-8: each byte on its own.
      {"\xC1\x9B", "\xC1\\233"},                   // overlong "[", ending in the byte of CSI
      {"\xE0\x82\x9B", "\xE0\\202\\233"},          // overlong U+009B
      {"\xED\xA0\x80", "\xED\xA0\\200"},           // surrogate U+D800
      {"\xF4\x90\x80\x80", "\xF4\\220\\200\\200"}, // above U+10FFFF
      {"x\xE2\x80", "x\xE2\\200"},                 // cut at the end of the string
      {"\xC2z", "\xC2z"},                          // lead byte without its continuation
  };
  for (const auto& c : cases) EXPECT_EQ(rovlog::printable(c.path), c.shown) << c.shown;
}

} // namespace
