#pragma once

// A start from Windows Explorer: a double-click on rovlog.exe, or files dropped on
// it. Explorer gives the program a console window of its own, which closes as soon
// as the program ends, so that a usage message would flash and vanish. Started so,
// with no argument rovlog says what it is and how to use it; with paths that all
// name existing files or folders, each is a dropped file: every fix file among them
// is converted from NAME.txt into NAME.rov.log beside it, one run per file, no
// dropped file is ever written, and the window says how each went and waits for a
// key. Any other start, and any other argument list, is the plain command line.

#include "convert.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rovlog {

// How long a window waits for a key before it closes by itself, so that a scheduled
// task with a console of its own never hangs for good.
constexpr int key_wait_ms = 60'000;

// What a path names.
enum class path_kind { none, file, folder, other };

// The normal run of one fix file into one ROV log file: returns the exit status;
// counts gets the lines of a run that converted, why the diagnostic of one that did
// not, on one line.
using run_one = int (*)(const char* in_path, const char* out_path, line_counts& counts,
                        std::string& why);

// What a start from Explorer needs from the program and the system, replaceable so
// that tests can run it without a console.
struct console_start_io {
  run_one convert;
  // What path names: nothing, a file, a folder, or something else (a device).
  path_kind (*kind)(const char* path);
  // Reads the start of the file at path into buf; returns the bytes read, or -1
  // with why set to the reason when it cannot be read.
  long (*read_start)(const char* path, char* buf, std::size_t size, std::string& why);
  // Whether two paths name the same file: one existing file under both names, or,
  // where one names no file yet, the same place as the system compares paths.
  bool (*same_file)(const char* a, const char* b);
  // The records of a finished ROV log file (its line feeds), or -1 when unreadable.
  long long (*count_records)(const char* path);
  // Shows text in the window.
  void (*say)(std::string_view text);
  // Waits for a key, at most ms milliseconds.
  void (*wait_key)(int ms);
};

// Whether paths are files dropped on the program: one or more paths that each name
// an existing file or folder. A command line typed in a window of its own names a
// log that does not exist yet, or no file at all.
bool is_drop(std::span<const char* const> paths, const console_start_io& io);

// The text shown on a double-click: what rovlog is and how to use it. program is the
// path of rovlog.exe, empty when unknown.
std::string double_click_text(std::string_view program);

// Converts each dropped file that holds fixes into its log, and says how each went:
// converted (replacing an old log, if there was one), or not converted and why. A
// file is judged before its run: a folder, a file that cannot be read, an empty
// file, an ROV log, a file in which no line of its first block reads as a fix, a
// file whose log would be one of the dropped files, or the log an earlier dropped
// file was converted into, and a file whose log's path holds something other than
// an ROV log are not converted.
// Then waits for a key; returns 0 when every file was converted, else 1.
int convert_dropped(std::span<const char* const> paths, const console_start_io& io,
                    int wait_ms = key_wait_ms);

// On Windows only (console_start_windows.cpp):

// Whether this process was started from Explorer: it is the only process in its
// console, and reads and writes that console (not a redirection of a script's).
bool started_in_own_console();

// The start from Explorer, on the process's own console: args are the program's
// arguments after its name, as UTF-8. Returns the exit status, or nothing when args
// are no drop: then they are a command line like any other.
std::optional<int> run_console_start(std::span<const char* const> args, run_one convert);

} // namespace rovlog
