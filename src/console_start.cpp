#include "console_start.hpp"

#include "log_name.hpp"
#include "printable.hpp"
#include "run_note.hpp"
#include "text_judgement.hpp"
#include "text_source.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace rovlog {

namespace {

std::string_view file_name(std::string_view path) {
  return path.substr(file_name_start(path));
}

// The minute named here is key_wait_ms, the default wait; the two must change together.
constexpr char close_note[] = "Press any key to close this window; it closes by itself after a "
                              "minute.\n";

} // namespace

bool is_drop(std::span<const char* const> paths, const console_start_io& io) {
  return !paths.empty() && std::all_of(paths.begin(), paths.end(), [&](const char* path) {
    const path_kind kind = io.kind(path);
    return kind == path_kind::file || kind == path_kind::folder;
  });
}

std::string double_click_text(std::string_view program) {
  const std::string exe = program.empty() ? std::string("rovlog.exe") : std::string(program);
  const std::string folder = program.empty()
                                 ? std::string("the folder of rovlog.exe")
                                 : std::string(program.substr(0, file_name_start(program)));
  return "rovlog converts position-fix files into ROV log files.\n"
         "\n"
         "It is a command-line program: opened with a double-click, it only shows this\n"
         "note. There are three ways to use it:\n"
         "\n"
         "  - Drop one or more fix files on rovlog.exe in Explorer. Each NAME.txt is\n"
         "    converted into NAME.rov.log in the same folder, replacing an old log\n"
         "    there, and a window like this one says how each went.\n"
         "\n"
         "  - Open a command prompt in the folder of your fix files (click Explorer's\n"
         "    address bar, type cmd and press Enter), then type, for example:\n"
         "      \"" +
         exe +
         "\" dive.txt dive.rov.log\n"
         "\n"
         "  - Double-click rovlog-web.html and drop fix files on the page: it converts\n"
         "    them in your browser and draws each track.\n"
         "\n"
         "The manual (rovlog.html), the first steps (README.txt) and rovlog-web.html are\n"
         "in " +
         folder + "\n\n" + close_note;
}

namespace {

// Why the log out, where a dropped file would go, is to be left alone, or "" when
// the run may write it; replaces tells whether it is an old log that the run
// replaces. The run judges it again as it opens it; this says in Explorer's terms
// what the person can do, where the run's message speaks of a command line.
std::string why_log_kept(const std::string& out, const std::string& log, const console_start_io& io,
                         std::string& start, bool& replaces) {
  replaces = false;
  const path_kind kind = io.kind(out.c_str());
  if (kind == path_kind::none) return {};
  if (kind == path_kind::folder) return log + " is a folder; move it away first";
  std::string why;
  const long n = io.read_start(out.c_str(), start.data(), start.size(), why);
  if (n < 0) return log + " exists and cannot be read (" + why + "); move it away first";
  const first_bytes_kind kind_of_log =
      judge_first_bytes({start.data(), static_cast<std::size_t>(n)});
  // An empty file, or a byte-order mark alone, is no log, and nothing to keep.
  replaces = kind_of_log == first_bytes_kind::rov_log;
  if (replaces || kind_of_log == first_bytes_kind::empty) return {};
  return log + " exists and is not an ROV log; move it away first";
}

// Why a dropped file is not to be converted into its log out, or "" when its run is
// to convert it. taken holds the logs of the dropped files converted so far, each
// with its file; start is room for the bytes of a file's first block.
std::string why_not_converted(const char* path, const std::string& out,
                              std::span<const char* const> dropped,
                              const std::vector<std::pair<std::string, const char*>>& taken,
                              const console_start_io& io, std::string& start, bool& replaces) {
  replaces = false;
  if (io.kind(path) == path_kind::folder) return "it is a folder";
  std::string why;
  const long n = io.read_start(path, start.data(), start.size(), why);
  if (n < 0) return "unable to read it: " + why;
  if (n == 0) return "it is empty";
  switch (judge_first_bytes({start.data(), static_cast<std::size_t>(n)})) {
  case first_bytes_kind::rov_log:
    return "it is an ROV log already";
  case first_bytes_kind::empty: // a byte-order mark alone
  case first_bytes_kind::no_fix:
    return no_fix_reason(false, false);
  case first_bytes_kind::no_fix_in_block:
    return no_fix_reason(true, false);
  case first_bytes_kind::fixes:
    break;
  }
  const std::string log = printable(file_name(out));
  for (const char* other : dropped)
    if (io.same_file(out.c_str(), other)) return "its log " + log + " is one of the dropped files";
  for (const auto& [taken_log, file] : taken)
    if (io.same_file(out.c_str(), taken_log.c_str()))
      return printable(file_name(file)) + " was converted into " + log;
  return why_log_kept(out, log, io, start, replaces);
}

// The summary after the files' lines: "2 of 3 files converted: the message above
// says why the other was not."
std::string summary_text(std::size_t converted, std::size_t dropped) {
  std::string text = std::to_string(converted) + " of " + std::to_string(dropped);
  text += dropped == 1 ? " file converted" : " files converted";
  const std::size_t rest = dropped - converted;
  if (rest == 0) return text + ".\n";
  if (rest == 1)
    return text + ": the message above says why " +
           (dropped == 1 ? "it was not.\n" : "the other was not.\n");
  return text + ": the messages above say why " + (rest == dropped ? "they" : "the others") +
         " were not.\n";
}

} // namespace

int convert_dropped(std::span<const char* const> paths, const console_start_io& io, int wait_ms) {
  std::vector<std::pair<std::string, const char*>> taken;
  std::string start(input_bytes_for_text(read_ahead_size), '\0');
  for (const char* path : paths) {
    const std::string name = printable(file_name(path));
    const std::string out = log_path_for(path);
    bool replaces = false;
    std::string why = why_not_converted(path, out, paths, taken, io, start, replaces);
    line_counts counts;
    // A file that its run does not convert has the run's own message as its why.
    if (why.empty() && io.convert(path, out.c_str(), counts, why) != 0 && why.empty())
      why = "the conversion failed";
    if (!why.empty()) {
      std::string line = name;
      line += ": not converted: ";
      line += why;
      io.say(line + '\n');
      continue;
    }
    taken.emplace_back(out, path);
    const long long records = io.count_records(out.c_str());
    std::string line = name + ": converted into " + printable(file_name(out));
    if (replaces) line += ", replacing its old log";
    if (records >= 0)
      line += ", " + std::to_string(records) + (records == 1 ? " record" : " records");
    if (counts.partial > 0)
      line += ";\n  " + no_whole_fix_summary(counts) + ".\n  " + no_whole_fix_repeats(counts) + '.';
    io.say(line + "\n");
  }
  io.say("\n" + summary_text(taken.size(), paths.size()));
  io.say(close_note);
  io.wait_key(wait_ms);
  return taken.size() == paths.size() ? 0 : 1;
}

} // namespace rovlog
