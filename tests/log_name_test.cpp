// The log a fix file becomes, for a file dropped on the program or given to the page.

#include "log_name.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(LogName, TakesThePlaceOfTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"dive 12.txt", "dive 12.rov.log"},
      {"C:\\Survey\\dive 12.txt", "C:\\Survey\\dive 12.rov.log"},
      {"C:\\Survey\\dive.v2.csv", "C:\\Survey\\dive.v2.rov.log"},
      {"Z:/tmp/fixes.txt", "Z:/tmp/fixes.rov.log"},
      // A dot in a folder's name, or a name's leading dot, starts no extension.
      {"C:\\Survey 2.0\\dive", "C:\\Survey 2.0\\dive.rov.log"},
      {"C:\\Survey\\.fixes", "C:\\Survey\\.fixes.rov.log"},
      {"D:fixes.txt", "D:fixes.rov.log"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(rovlog::log_path_for(in), want) << in;
}

} // namespace
