// rovlog: converts a position-fix file into ROV log records, one per line.

#include "console_start.hpp"
#include "fd_io.hpp"
#include "help_text.hpp"
#include "printable.hpp"
#include "run_files.hpp"
#include "run_note.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "fd_io_windows.hpp"
#endif

#ifndef ROVLOG_VERSION
#define ROVLOG_VERSION "unknown"
#endif

namespace {

constexpr char usage_line[] = "usage: rovlog FIXFILE ROVLOGFILE\n";

// Where the browser page is: where it was installed, or where to get it.
std::string page_line() {
  const std::string installed = rovlog::help::installed_page();
  if (installed.empty()) return rovlog::help::page;
  return "In a browser, with nothing installed: open " + rovlog::printable(installed) + ".\n";
}

// One help text, with the parts that differ from system to system.
std::string help_text() {
  using namespace rovlog::help;
  return std::string(usage_line) + "       rovlog " + options +
         "\n\n"
         "Converts FIXFILE, a text file of position fixes (one per line: fix number,\n"
         "latitude, longitude, easting, northing, distance, separated by commas), into\n"
         "ROVLOGFILE, one 34-field ROV log record per line read. A line that does not\n"
         "supply every field repeats the values of the lines before it. ROVLOGFILE is\n"
         "created, or replaced if it is an ROV log; any other non-empty file is refused\n"
         "and left as it was, and so is a FIXFILE in which no line reads as a fix. A\n"
         "FIXFILE on disk is converted into a new file beside ROVLOGFILE, renamed over\n"
         "it when whole: a run that fails or is interrupted leaves the old log as it was\n"
         "(the manual says when a log is written in place instead)." +
         streams +
         "\n\n"
         "Example:\n"
         "  rovlog dive.txt dive.rov.log\n\n" +
         loop +
         "\n"
         "Exit status: 0 when every line was converted, 1 when a file could not be\n"
         "opened, read or written or was refused (a refused file is left as it was),\n"
         "2 for a wrong command line.\n\n" +
         manual + page_line();
}

std::string diagnostic(const char* what, const char* path, const char* reason) {
  return std::string(what) + ' ' + rovlog::printable(path) + ": " + reason + '\n';
}

// A wrong command line: what is wrong, the usage and where to learn more.
int usage_error(const std::string& what) {
  rovlog::write_text(2, "rovlog: " + what + '\n' + usage_line + "Try 'rovlog --help' for more.\n");
  return 2;
}

// Standard output closed at start is on the null device now: text written there
// would be lost in silence.
int print(const char* text, const rovlog::standard_fds& std_fds) {
  const int error = std_fds.closed[1] ? EBADF : rovlog::write_text(1, text);
  if (error == 0) return 0;
  rovlog::write_text(2, std::string("unable to write standard output: ") + std::strerror(error) +
                            '\n');
  return 1;
}

bool is_help(const char* arg) {
  using rovlog::help::other_help;
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
         (other_help != nullptr && std::strcmp(arg, other_help) == 0);
}

// One diagnostic for a failed run, naming the file it concerns; "" for a run that
// converted.
std::string failure_text(const rovlog::run_report& run, const char* in_path, const char* out_path) {
  std::string reason_text = run.reason;
  if (!run.left_behind.empty())
    reason_text += "; its unfinished new file " + rovlog::printable(run.left_behind) +
                   " could not be removed: delete it";
  if (!run.displaced.empty())
    reason_text += "; a file put at the path meanwhile is now " + rovlog::printable(run.displaced);
  const char* reason = reason_text.c_str();
  switch (run.failed) {
  case rovlog::run_failure::open_input:
    return diagnostic("unable to open input file", in_path, reason) +
           (std::strpbrk(in_path, "*?") != nullptr ? rovlog::help::wildcard_hint : "");
  case rovlog::run_failure::read_input:
    return diagnostic("unable to read input file", in_path, reason);
  case rovlog::run_failure::no_memory:
    return diagnostic("unable to convert input file", in_path, "not enough memory");
  case rovlog::run_failure::no_fix:
    return diagnostic("unable to convert input file", in_path, reason);
  case rovlog::run_failure::open_output:
    return diagnostic("unable to open output file", out_path, reason);
  case rovlog::run_failure::write_output:
    return diagnostic("unable to write output file", out_path, reason);
  case rovlog::run_failure::none:
    break;
  }
  return {};
}

// Told to a person, on a terminal only: scripts and captured output see what they
// always saw, and the log and the exit status are the same either way.
void tell_partial_lines(const rovlog::line_counts& counts, const char* in_path) {
  if (counts.partial == 0 || !rovlog::is_terminal(2)) return;
  // The first line says what happened, short enough to read at a glance; the
  // details follow, indented. A note that cannot be written has nowhere to go.
  std::string note = "rovlog: " + rovlog::printable(in_path) + ": " +
                     rovlog::no_whole_fix_summary(counts) + ".\n  " +
                     rovlog::no_whole_fix_repeats(counts) + ".\n";
  if (rovlog::first_line_partial(counts))
    note += "  A header on line 1 can be left out: see \"The fix file\" in the manual.\n";
  rovlog::write_text(2, note);
}

// What of the old log's access the new log could not take, told to a person as the
// note above is. What was lost narrowed the new log: it says so.
void tell_lost_attributes(const rovlog::lost_attributes& lost, const char* out_path) {
  if (!lost.any() || !rovlog::is_terminal(2)) return;
  std::vector<const char*> what;
  if (lost.owner) what.push_back("owner");
  if (lost.group) what.push_back("group");
  if (lost.mode) what.push_back("permissions");
  if (lost.acl) what.push_back("access control list");
  if (lost.attributes) what.push_back("extended attributes");
  std::string list;
  for (std::size_t i = 0; i < what.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == what.size() ? " and " : ", ") + what[i];
  rovlog::write_text(2, "rovlog: " + rovlog::printable(out_path) +
                            ": the new log could not take the old one's " + list +
                            "; it gives no one access that the old one denied\n");
}

// The conversion of in_path into out_path; counts gets the lines of a run that
// converted, failure the diagnostic of one that did not. Returns the exit status.
int convert_paths(const char* in_path, const char* out_path, const rovlog::standard_fds& std_fds,
                  rovlog::line_counts& counts, std::string& failure) {
  // Before anything is opened, so that a descriptor's name means the one inherited.
  const rovlog::named_path in_name = rovlog::name_path(in_path, std_fds);
  const rovlog::named_path out_name = rovlog::name_path(out_path, std_fds);
  const rovlog::run_report run = rovlog::run_conversion(in_name, out_name);
  if (run.failed == rovlog::run_failure::none) {
    counts = run.counts;
    tell_lost_attributes(run.lost, out_path);
    return 0;
  }
  failure = failure_text(run, in_path, out_path);
  return 1;
}

// argv holds UTF-8 paths.
int run(int argc, char** argv) {
  const rovlog::standard_fds std_fds = rovlog::prepare_io();
  if (std_fds.error != 0) {
    // Standard error may be one of the descriptors that could not be made safe; if
    // the diagnostic cannot be written, it has nowhere to go.
    if (!std_fds.closed[2])
      rovlog::write_text(2,
                         diagnostic("unable to open", "/dev/null", std::strerror(std_fds.error)));
    return 1;
  }
  if (argc == 2 && is_help(argv[1])) return print(help_text().c_str(), std_fds);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return print("rovlog " ROVLOG_VERSION "\n"
                 "License: MIT <https://opensource.org/licenses/MIT>\n",
                 std_fds);
  if (argc < 2) return usage_error("missing FIXFILE and ROVLOGFILE");
  if (argc == 2 && argv[1][0] == '-' && argv[1][1] != '\0')
    return usage_error("unknown option '" + rovlog::printable(argv[1]) + "'");
  if (argc == 2)
    return usage_error("missing ROVLOGFILE after '" + rovlog::printable(argv[1]) + "'");
  rovlog::line_counts counts;
  std::string failure;
  const int status = convert_paths(argv[1], argv[2], std_fds, counts, failure);
  rovlog::write_text(2, failure); // a diagnostic that cannot be written has nowhere to go
  tell_partial_lines(counts, argv[1]);
  return status;
}

} // namespace

#ifdef _WIN32
// One dropped fix file into its ROV log file, as `rovlog IN OUT` runs them; the
// window tells how it went, and of lines that gave no whole fix, on the file's own
// line.
static int run_dropped(const char* in_path, const char* out_path, rovlog::line_counts& counts,
                       std::string& why) {
  const rovlog::standard_fds std_fds = rovlog::prepare_io();
  int status = 1;
  if (std_fds.error != 0)
    why = diagnostic("unable to open", "NUL", std::strerror(std_fds.error));
  else
    status = convert_paths(in_path, out_path, std_fds, counts, why);
  while (!why.empty() && why.back() == '\n') why.pop_back();
  // A wildcard's hint, on a line of its own, joins the line.
  std::replace(why.begin(), why.end(), '\n', ' ');
  return status;
}

// The wide-character command line, so that any path arrives intact; it is passed on
// as UTF-8, which the file functions take and the diagnostics print.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(rovlog::narrow(wargv[i]));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A double-click or a drop in Explorer; a drop of several files is the one place
  // where paths after the second mean something.
  if (rovlog::started_in_own_console()) {
    const std::vector<const char*> paths(argv.begin() + 1, argv.end() - 1);
    if (const std::optional<int> status = rovlog::run_console_start(paths, run_dropped))
      return *status;
  }
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
