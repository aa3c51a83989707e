#include "console_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DroppedLogPath, TakesThePlaceOfTheLastExtension) {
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
  for (const auto& [in, want] : cases) EXPECT_EQ(rovlog::dropped_log_path(in), want) << in;
}

std::string utf16(const std::string& ascii, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += little_endian ? c : '\0';
    out += little_endian ? '\0' : c;
  }
  return out;
}

TEST(StartHoldsFix, JudgesTextAsTheRunDoes) {
  const std::string fix = "7,45.5,-73.25,512.25,734.5,3.2\n";
  EXPECT_TRUE(rovlog::start_holds_fix(fix));
  EXPECT_TRUE(rovlog::start_holds_fix("Fix,Lat,Lon\n\n" + fix));
  EXPECT_TRUE(rovlog::start_holds_fix("\xEF\xBB\xBF" + fix));
  EXPECT_TRUE(rovlog::start_holds_fix(utf16(fix, true)));
  EXPECT_TRUE(rovlog::start_holds_fix(utf16(fix, false)));
  EXPECT_FALSE(rovlog::start_holds_fix("notes of the dive\n"));
  EXPECT_FALSE(rovlog::start_holds_fix(""));
  EXPECT_FALSE(rovlog::start_holds_fix("1001;57,1489664;1,9023785\n"));
  // UTF-16 without a byte-order mark is refused by the run too.
  EXPECT_FALSE(rovlog::start_holds_fix(utf16(fix, true).substr(2)));
  EXPECT_FALSE(rovlog::start_holds_fix(
      "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25\n"));
}

// A pretend folder and window for the start from Explorer.
struct fake_console {
  std::map<std::string, std::string> files;
  std::vector<std::pair<std::string, std::string>> runs;
  std::map<std::string, int> failing; // input path -> status of its run
  std::string shown;
  int waited_ms = -1;
};
fake_console* fake = nullptr;

const rovlog::console_start_io fake_io{
    [](const char* in, const char* out) {
      fake->runs.emplace_back(in, out);
      const auto failed = fake->failing.find(in);
      if (failed != fake->failing.end()) return failed->second;
      fake->files[out] = "r\nr\nr\n";
      return 0;
    },
    [](const char* path, char* buf, std::size_t size) -> long {
      const auto file = fake->files.find(path);
      if (file == fake->files.end()) return -1;
      const std::size_t n = std::min(size, file->second.size());
      std::copy_n(file->second.data(), n, buf);
      return static_cast<long>(n);
    },
    [](const char* path) -> long long {
      const auto file = fake->files.find(path);
      if (file == fake->files.end()) return -1;
      long long n = 0;
      for (const char c : file->second) n += c == '\n';
      return n;
    },
    [](std::string_view text) { fake->shown += text; },
    [](int ms) { fake->waited_ms = ms; },
};

class ConsoleStart : public testing::Test {
protected:
  void SetUp() override {
    console.files = {{"a.txt", "7,45.5,-73.25,512.25,734.5,3.2\n"},
                     {"b.txt", "Fix,Lat,Lon\n8,45.6,-73.2,1,2,3\n"},
                     {"notes.txt", "notes\n"},
                     {"old.rov.log", "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000\n"}};
    fake = &console;
  }
  void TearDown() override { fake = nullptr; }
  fake_console console;
};

TEST_F(ConsoleStart, TellsADropFromACommandLine) {
  using paths = std::vector<const char*>;
  const std::pair<paths, bool> cases[] = {
      {{}, false},
      // A single path is no command line for a run: any file is a drop.
      {{"a.txt"}, true},
      {{"notes.txt"}, true},
      {{"missing.txt"}, false},
      {{"a.txt", "b.txt"}, true},
      {{"a.txt", "b.txt", "a.txt"}, true},
      // The second path is a ROV log file, as a command line has it.
      {{"a.txt", "old.rov.log"}, false},
      {{"a.txt", "new.rov.log"}, false},
      {{"a.txt", "notes.txt", "b.txt"}, false},
      {{"a.txt", "b.txt", "extra"}, false},
  };
  for (const auto& [args, want] : cases)
    EXPECT_EQ(rovlog::is_drop(args, fake_io), want) << args.size() << " paths";
}

TEST_F(ConsoleStart, ConvertsEachDroppedFileBesideItAndWaits) {
  const std::vector<const char*> args{"C:\\Survey\\a.txt", "b.txt"};
  EXPECT_EQ(rovlog::convert_dropped(args, fake_io, 1234), 0);
  const std::vector<std::pair<std::string, std::string>> want{
      {"C:\\Survey\\a.txt", "C:\\Survey\\a.rov.log"}, {"b.txt", "b.rov.log"}};
  EXPECT_EQ(console.runs, want);
  EXPECT_EQ(console.shown, "a.txt: converted into a.rov.log, 3 records\n"
                           "b.txt: converted into b.rov.log, 3 records\n"
                           "\n"
                           "2 of 2 files converted.\n"
                           "Press any key to close this window; it closes by itself after a "
                           "minute.\n");
  EXPECT_EQ(console.waited_ms, 1234);
}

TEST_F(ConsoleStart, AFailedFileLeavesTheRunsMessageAndAFailure) {
  console.failing = {{"notes.txt", 1}};
  const std::vector<const char*> args{"notes.txt", "a.txt"};
  EXPECT_EQ(rovlog::convert_dropped(args, fake_io), 1);
  EXPECT_EQ(console.runs.size(), 2u); // the rest are converted still
  EXPECT_EQ(console.shown, "a.txt: converted into a.rov.log, 3 records\n"
                           "\n"
                           "1 of 2 files converted: the message above says why the rest were "
                           "not.\n"
                           "Press any key to close this window; it closes by itself after a "
                           "minute.\n");
  EXPECT_EQ(console.waited_ms, rovlog::key_wait_ms);
}

TEST(DoubleClickText, SaysHowToUseItAndWhereTheManualIs) {
  const std::string text = rovlog::double_click_text("C:\\Tools\\rovlog-1\\rovlog.exe");
  for (const char* want : {"command-line program", "Drop one or more fix files on rovlog.exe",
                           "type cmd", "\"C:\\Tools\\rovlog-1\\rovlog.exe\" dive.txt dive.rov.log",
                           "rovlog.html", "C:\\Tools\\rovlog-1\\\n", "closes by itself"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
}

} // namespace
