// The new file's name beside the log it replaces.

#include "replace_file_system.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A name the directory holds (255 bytes at most here) keeps room for ".partial-"
// and six characters: it loses bytes from its end, never part of a UTF-8 character,
// so that the new file's name is as valid as the log's. The cut keeps 240 bytes.
TEST(ReplaceFile, CutsALongNameBetweenCharacters) {
  const std::string l239 = repeat("L", 239);
  const struct {
    std::string target;
    std::string stem;
  } cases[] = {
      {"dive.rov.log", "dive.rov.log.partial-"},
      {"logs/dive.rov.log", "logs/dive.rov.log.partial-"},
      {repeat("L", 240), repeat("L", 240) + ".partial-"}, // fits as it is
      {repeat("L", 246) + ".log", repeat("L", 240) + ".partial-"},
      // é (2 bytes) across the cut at byte 240: all of it goes.
      {l239 + "\xC3\xA9" + repeat("x", 9), l239 + ".partial-"},
      // Ending in a 3-byte character (日) whose last byte would be cut.
      {repeat("L", 238) + repeat("\xE6\x97\xA5", 4), repeat("L", 238) + ".partial-"},
      // A 4-byte character ending right at the cut is kept whole.
      {repeat("L", 236) + "\xF0\x9F\x90\x99" + repeat("x", 10),
       repeat("L", 236) + "\xF0\x9F\x90\x99.partial-"},
      // A 4-byte character with one byte past the cut goes.
      {repeat("L", 237) + "\xF0\x9F\x90\x99" + repeat("x", 9), repeat("L", 237) + ".partial-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rovlog::replace_system::partial_stem(c.target), c.stem)
        << "target of " << c.target.size() << " bytes";
}

} // namespace
