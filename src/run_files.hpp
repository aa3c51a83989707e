#pragma once

// A whole run, from the two paths to the finished ROV log file, in the one order that
// keeps every file safe from a user's slip and from a run cut short:
//   1. the fix file is opened;
//   2. what the ROV log file path names is judged, read and never written: an
//      existing non-empty regular file is refused unless its first line is a whole
//      ROV log record (swapped arguments, a wildcard that filled both paths, notes
//      or any other file are left as they are), and so is the fix file itself;
//   3. the fix file's first block is read ahead and refused when no line of it reads
//      as a fix (any other format would become records at 0,0);
//   4. all the memory of the conversion is had: a run without it writes nothing;
//   5. the output is opened. When the fix file is a regular file and the path a
//      regular file with one name, or no file yet, the records go to a new file
//      beside it; otherwise (a live feed from a pipe or a terminal, a device, an
//      inherited descriptor, a log with other hard links, a directory where no new
//      file can be made) into the file itself, checked to be the one judged, then
//      emptied, as its readers expect; such a log is locked while it is written, and
//      a run that would write a locked log, in place or by replacing it, is refused;
//   6. the fix file is converted;
//   7. both are closed; a new file is renamed over the path once it is whole and the
//      path still names the file judged (or a file that passes the judgement again,
//      as after another run), and removed after any failure or an ending signal.
// Nothing here writes a diagnostic: the caller says what failed.

#include "convert.hpp"
#include "fd_io.hpp"
#include "replace_file.hpp"

#include <string>

namespace rovlog {

enum class run_failure {
  none,
  open_input,  // the fix file cannot be opened
  read_input,  // reading it failed, ahead or during the conversion
  no_fix,      // no line of its first block reads as a fix
  open_output, // the ROV log file cannot be opened, or is refused
  no_memory,   // the memory of the run cannot be had
  write_output // writing, closing or renaming the ROV log file failed
};

struct run_report {
  run_failure failed = run_failure::none;
  std::string reason;      // why: an errno text or the program's own words
  std::string left_behind; // a new file that could not be removed, or ""
  std::string displaced;   // where a file put at the path at the last moment was left, or ""
  line_counts counts;      // of a conversion that ran
  lost_attributes lost;    // what of the old log's attributes the new log could not take
};

// Runs the conversion of the fix file in into the ROV log file out.
run_report run_conversion(const named_path& in, const named_path& out);

} // namespace rovlog
