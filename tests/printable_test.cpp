// Paths as diagnostics show them: control characters escaped, all else as it is.

#include "printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EscapesControlCharactersOnly) {
  const struct {
    std::string path;
    std::string shown;
  } cases[] = {
      {"dive 7/fixes.txt", "dive 7/fixes.txt"},
      {"C:\\dives\\fixés 日本.txt", "C:\\dives\\fixés 日本.txt"},
      {"\x1B]0;owned\a\x1B[2J\rfake: ok", "\\033]0;owned\\007\\033[2J\\rfake: ok"},
      {"a\nb\tc", "a\\nb\\tc"},
      {std::string("\0\x01\x1F\x7F\x80\xFF", 6), std::string("\\000\\001\\037\\177\x80\xFF")},
  };
  for (const auto& c : cases) EXPECT_EQ(rovlog::printable(c.path), c.shown) << c.shown;
}

} // namespace
