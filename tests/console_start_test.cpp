/*
 * Checks how files dropped on the program in Explorer are recognised, converted and reported,
 * without touching a disk or a window. Each test fills a fake_console with paths and contents,
 * then calls is_drop or convert_dropped with fake_io, whose functions read and change that same
 * fake_console through the global pointer fake. Afterwards the test compares the runs made, the
 * text shown and the wait asked for. The last test needs none of this: it searches the text for a
 * double-click for the phrases a user depends on.
 */
#include "console_start.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A pretend folder and window for the start from Explorer.
struct fake_console {
  // Path to whole contents. Runs add their logs here too, so a table of cases sharing one console
  // has to put the map back between cases.
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::map<std::string, std::string> unreadable; // path -> why
  // Input and output path of each run in the order made, refused runs included.
  std::vector<std::pair<std::string, std::string>> runs;
  std::map<std::string, int> failing;                 // input path -> status of its run
  std::map<std::string, rovlog::line_counts> partial; // input path -> its run's counts
  std::string shown;
  // Stays -1 until the wait is asked for, so a test can tell no wait from a wait of any length.
  int waited_ms = -1;
};
// The functions in fake_io capture nothing and find the running test's state here. It is null
// outside the fixture's SetUp and TearDown, so fake_io may be used only between them.
fake_console* fake = nullptr;

// The functions are given by position, so their order must follow the members of console_start_io.
const rovlog::console_start_io fake_io{
    [](const char* in, const char* out, rovlog::line_counts& counts, std::string& why) {
      // Noted before the outcome is chosen, so a run that is refused counts as a run as well.
      fake->runs.emplace_back(in, out);
      // For an input with no entry in partial, counts stays as the caller handed it over.
      if (const auto p = fake->partial.find(in); p != fake->partial.end()) counts = p->second;
      const auto failed = fake->failing.find(in);
      if (failed != fake->failing.end()) {
        // A refused run leaves no output behind; its reason holds the output path, which lets a
        // test see that the run's own words reach the window.
        why = "unable to open output file " + std::string(out) + ": refused";
        return failed->second;
      }
      // Three line feeds, which the line counter below turns into the "3 records" of the expected
      // messages.
      fake->files[out] = "r\nr\nr\n";
      return 0;
    },
    [](const char* path) {
      if (fake->folders.contains(path)) return rovlog::path_kind::folder;
      // A file that cannot be read still exists, so it is a file here and fails only when its
      // contents are asked for.
      if (fake->files.contains(path) || fake->unreadable.contains(path))
        return rovlog::path_kind::file;
      return rovlog::path_kind::none;
    },
    [](const char* path, char* buf, std::size_t size, std::string& why) -> long {
      // Looked up before files, so a path listed in both fails with its reason.
      const auto bad = fake->unreadable.find(path);
      if (bad != fake->unreadable.end()) {
        why = bad->second;
        return -1;
      }
      const auto file = fake->files.find(path);
      if (file == fake->files.end()) {
        why = "No such file or directory";
        return -1;
      }
      // Gives the start of the file, at most size bytes, and keeps no position: a second call
      // returns the same bytes. A file larger than the buffer is therefore seen only in part,
      // without an error.
      const std::size_t n = std::min(size, file->second.size());
      std::copy_n(file->second.data(), n, buf);
      return static_cast<long>(n);
    },
    [](const char* a, const char* b) { return std::string_view(a) == b; },
    [](const char* path) -> long long {
      // Counts line feeds, so a last line without one would not be counted; -1 tells a file that
      // does not exist from an empty one, which gives 0.
      const auto file = fake->files.find(path);
      if (file == fake->files.end()) return -1;
      long long n = 0;
      for (const char c : file->second) n += c == '\n';
      return n;
    },
    [](std::string_view text) { fake->shown += text; },
    [](int ms) { fake->waited_ms = ms; },
};

const std::string fix = "7,45.5,-73.25,512.25,734.5,3.2\n";
const std::string rov_log =
    "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25,0.00,0.00,"
    "0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
    "0.00,0.00,0.00,0.00,,ROV_LOG\n";
const std::string close_note =
    "Press any key to close this window; it closes by itself after a minute.\n";

// GoogleTest makes a new fixture object for each test, so what one test adds to console is gone in
// the next.
class ConsoleStart : public testing::Test {
protected:
  void SetUp() override {
    console.files = {{"a.txt", fix},
                     {"b.txt", "Fix,Lat,Lon\n8,45.6,-73.2,1,2,3\n"},
                     {"notes.txt", "notes\n"},
                     {"old.rov.log", rov_log + rov_log}};
    console.folders = {"C:\\Survey"};
    fake = &console;
  }
  void TearDown() override { fake = nullptr; }
  fake_console console;
};

TEST_F(ConsoleStart, TellsADropFromACommandLine) {
  using paths = std::vector<const char*>;
  // The paths given and whether they are a drop. One path that does not exist is enough to make it
  // a command line, while the same path given twice is still a drop.
  const std::pair<paths, bool> cases[] = {
      {{}, false},
      {{"a.txt"}, true},
      {{"notes.txt"}, true},
      {{"C:\\Survey"}, true},
      {{"missing.txt"}, false},
      {{"a.txt", "b.txt", "a.txt"}, true},
      // Whatever the files hold: each existing path is a dropped file.
      {{"a.txt", "old.rov.log"}, true},
      {{"a.txt", "notes.txt", "C:\\Survey"}, true},
      // A command line typed in a window of its own names a log yet to be made.
      {{"a.txt", "new.rov.log"}, false},
      {{"a.txt", "b.txt", "extra"}, false},
  };
  for (const auto& [args, want] : cases)
    EXPECT_EQ(rovlog::is_drop(args, fake_io), want) << args.size() << " paths";
}

TEST_F(ConsoleStart, ConvertsEachDroppedFileBesideItAndWaits) {
  console.files["C:\\Survey\\a.txt"] = fix;
  const std::vector<const char*> args{"C:\\Survey\\a.txt", "b.txt"};
  EXPECT_EQ(rovlog::convert_dropped(args, fake_io, 1234), 0);
  // The runs get whole paths, so the log lands in the dropped file's folder, while the messages
  // below show the file names alone.
  const std::vector<std::pair<std::string, std::string>> want{
      {"C:\\Survey\\a.txt", "C:\\Survey\\a.rov.log"}, {"b.txt", "b.rov.log"}};
  EXPECT_EQ(console.runs, want);
  EXPECT_EQ(console.shown, "a.txt: converted into a.rov.log, 3 records\n"
                           "b.txt: converted into b.rov.log, 3 records\n"
                           "\n"
                           "2 of 2 files converted.\n" +
                               close_note);
  EXPECT_EQ(console.waited_ms, 1234);
}

// Each dropped file has its line, converted or not converted and why; a dropped file
// is never a run's output, and no log is written twice.
TEST_F(ConsoleStart, JudgesEachDroppedFileBeforeItsRun) {
  // insert keeps entries that exist already, so the files from SetUp stay as they are beside
  // these.
  console.files.insert({{"dive 12.txt", fix},
                        {"good.csv", fix},
                        {"empty.txt", ""},
                        {"bom.txt", "\xEF\xBB\xBF"},
                        {"big.txt", std::string(200'000, 'x')},
                        {"c.rov.log", fix},
                        {"c.txt", fix},
                        {"a.csv", fix},
                        {"e.txt", "notes\n"},
                        {"e.csv", fix},
                        {"\x1b]0;x.txt", fix},
                        {"header.txt", fix},
                        {"old.txt", fix},
                        {"notes2.txt", fix},
                        {"notes2.rov.log", "notes\n"},
                        {"kept.txt", fix},
                        {"dir.txt", fix},
                        {"blank.txt", fix},
                        {"blank.rov.log", ""}});
  // Assigned, since insert would have kept the two-record log from SetUp.
  console.files["old.rov.log"] = rov_log;
  console.partial["header.txt"] = {3, 2, {1, 3}};
  // One is unreadable as a dropped file, the other as a file already at the path of a log to be
  // written; the two give different messages.
  console.unreadable = {{"locked.txt", "Permission denied"}, {"kept.rov.log", "Permission denied"}};
  console.folders.insert({"Surveys.2024", "dir.rov.log"});
  using paths = std::vector<const char*>;
  // One drop: its paths, the messages expected before the summary, and the inputs expected to have
  // a run, in order.
  struct drop {
    paths args;
    std::string shown;
    paths converted;
  };
  // Also covered: an empty file at the log's path is written over without being called an old log,
  // and a control character in a name is shown as an octal escape while the run gets the raw path.
  const drop cases[] = {
      {{"a.txt", "dive 12.txt", "notes.txt"},
       "a.txt: converted into a.rov.log, 3 records\n"
       "dive 12.txt: converted into dive 12.rov.log, 3 records\n"
       "notes.txt: not converted: no line of it reads as a fix\n",
       {"a.txt", "dive 12.txt"}},
      {{"b.txt", "old.rov.log"},
       "b.txt: converted into b.rov.log, 3 records\n"
       "old.rov.log: not converted: it is an ROV log already\n",
       {"b.txt"}},
      {{"a.txt", "empty.txt", "bom.txt"},
       "a.txt: converted into a.rov.log, 3 records\n"
       "empty.txt: not converted: it is empty\n"
       "bom.txt: not converted: no line of it reads as a fix\n",
       {"a.txt"}},
      // The first of two files with the same log is converted into it; one not
      // converted takes no log.
      {{"e.txt", "a.txt", "e.csv", "good.csv", "a.csv"},
       "e.txt: not converted: no line of it reads as a fix\n"
       "a.txt: converted into a.rov.log, 3 records\n"
       "e.csv: converted into e.rov.log, 3 records\n"
       "good.csv: converted into good.rov.log, 3 records\n"
       "a.csv: not converted: a.txt was converted into a.rov.log\n",
       {"a.txt", "e.csv", "good.csv"}},
      {{"a.txt", "a.csv"},
       "a.txt: converted into a.rov.log, 3 records\n"
       "a.csv: not converted: a.txt was converted into a.rov.log\n",
       {"a.txt"}},
      // A dropped file that holds fixes under a log's name is no log to write.
      {{"c.rov.log", "c.txt"},
       "c.rov.log: converted into c.rov.rov.log, 3 records\n"
       "c.txt: not converted: its log c.rov.log is one of the dropped files\n",
       {"c.rov.log"}},
      {{"a.txt", "Surveys.2024", "locked.txt", "big.txt"},
       "a.txt: converted into a.rov.log, 3 records\n"
       "Surveys.2024: not converted: it is a folder\n"
       "locked.txt: not converted: unable to read it: Permission denied\n"
       "big.txt: not converted: no line of its first 128 KiB reads as a fix\n",
       {"a.txt"}},
      // Lines that gave no whole fix are told of under the file's line.
      {{"header.txt"},
       "header.txt: converted into header.rov.log, 3 records;\n"
       "  2 of 3 lines gave no whole fix (lines 1 and 3).\n"
       "  Their records repeat values of earlier lines (zero where none set them).\n",
       {"header.txt"}},
      // An old log is replaced, and said to be; anything else at the log's path is
      // left as it was, with what to do about it in Explorer.
      {{"old.txt", "notes2.txt", "kept.txt", "dir.txt", "blank.txt"},
       "old.txt: converted into old.rov.log, replacing its old log, 3 records\n"
       "notes2.txt: not converted: notes2.rov.log exists and is not an ROV log; move it away "
       "first\n"
       "kept.txt: not converted: kept.rov.log exists and cannot be read (Permission denied); "
       "move it away first\n"
       "dir.txt: not converted: dir.rov.log is a folder; move it away first\n"
       "blank.txt: converted into blank.rov.log, 3 records\n",
       {"old.txt", "blank.txt"}},
      {{"\x1b]0;x.txt"},
       "\\033]0;x.txt: converted into \\033]0;x.rov.log, 3 records\n",
       {"\x1b]0;x.txt"}},
  };
  for (const drop& d : cases) {
    const auto before = console.files;
    console.runs.clear();
    console.shown.clear();
    console.waited_ms = -1;
    const int status = rovlog::convert_dropped(d.args, fake_io, 5);
    const std::string what = std::string(d.args[0]) + ", " + std::to_string(d.args.size());
    // One file not converted is enough for status 1, even when the others have their logs.
    const bool all = d.converted.size() == d.args.size();
    EXPECT_EQ(status, all ? 0 : 1) << what;
    // Then the summary (below) and the note on closing.
    EXPECT_EQ(console.shown.substr(0, d.shown.size() + 1), d.shown + "\n") << what;
    EXPECT_TRUE(console.shown.ends_with(close_note)) << what;
    EXPECT_EQ(console.waited_ms, 5) << what;
    // Only the files converted had a run.
    std::vector<std::string> ran;
    for (const auto& [in, out] : console.runs) ran.push_back(in);
    EXPECT_EQ(ran, std::vector<std::string>(d.converted.begin(), d.converted.end())) << what;
    // No dropped file was written.
    for (const char* path : d.args) {
      // Folders, and files listed only as unreadable, have no contents to compare and pass.
      const auto was = before.find(path);
      EXPECT_TRUE(was == before.end() || console.files[path] == was->second) << path;
    }
    // Without this the logs just written would remain, and a.txt, dropped in several cases, would
    // find a.rov.log in its way.
    console.files = before;
  }
}

TEST_F(ConsoleStart, AFileItsRunRefusesHasTheRunsMessageAsItsWhy) {
  console.failing = {{"b.txt", 1}};
  const std::vector<const char*> args{"b.txt", "a.txt"};
  // No wait is given here, so the check of waited_ms below pins the default, key_wait_ms.
  EXPECT_EQ(rovlog::convert_dropped(args, fake_io), 1);
  EXPECT_EQ(console.runs.size(), 2u); // the rest are converted still
  EXPECT_EQ(console.shown, "b.txt: not converted: unable to open output file b.rov.log: refused\n"
                           "a.txt: converted into a.rov.log, 3 records\n"
                           "\n"
                           "1 of 2 files converted: the message above says why the other was "
                           "not.\n" +
                               close_note);
  EXPECT_EQ(console.waited_ms, rovlog::key_wait_ms);
}

// The summary's words follow its counts.
TEST_F(ConsoleStart, SummaryFollowsItsCounts) {
  using paths = std::vector<const char*>;
  const std::pair<paths, const char*> cases[] = {
      {{"a.txt"}, "1 of 1 file converted.\n"},
      {{"notes.txt"}, "0 of 1 file converted: the message above says why it was not.\n"},
      {{"a.txt", "b.txt"}, "2 of 2 files converted.\n"},
      {{"notes.txt", "a.txt"},
       "1 of 2 files converted: the message above says why the other "
       "was not.\n"},
      {{"notes.txt", "C:\\Survey"},
       "0 of 2 files converted: the messages above say why they "
       "were not.\n"},
      {{"notes.txt", "a.txt", "C:\\Survey"},
       "1 of 3 files converted: the messages above say "
       "why the others were not.\n"},
  };
  for (const auto& [args, want] : cases) {
    const auto before = console.files;
    console.shown.clear();
    rovlog::convert_dropped(args, fake_io, 5);
    const std::size_t end = console.shown.size() - std::string(close_note).size();
    // The summary ends with the line feed at end - 1, so the search starts one before it and finds
    // the feed that ends the line above. For a.txt alone, the file's line takes 43 characters and
    // the blank line is the feed at 43; end is 67, the search from 65 finds 43, and the summary is
    // the 23 characters from 44.
    const std::size_t start = console.shown.rfind('\n', end - 2) + 1;
    EXPECT_EQ(console.shown.substr(start, end - start), want) << args.size() << " " << args[0];
    console.files = before;
  }
}

TEST(DoubleClickText, SaysHowToUseItAndWhereTheManualIs) {
  const std::string text = rovlog::double_click_text("C:\\Tools\\rovlog-1\\rovlog.exe");
  // Each phrase may stand anywhere in the text. The path given must appear both whole, in quotes
  // within a command to type, and cut to its folder at the end of a line.
  for (const char* want :
       {"command-line program", "Drop one or more fix files on rovlog.exe", "type cmd",
        "\"C:\\Tools\\rovlog-1\\rovlog.exe\" dive.txt dive.rov.log", "rovlog.html",
        "Double-click rovlog-web.html", "C:\\Tools\\rovlog-1\\\n", "closes by itself"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
}

} // namespace
