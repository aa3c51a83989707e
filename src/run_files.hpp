#pragma once

// The files of a run, opened so that no slip of the user's destroys a file: the fix
// file is opened and judged first, and the ROV log file is opened (and emptied) last,
// only once nothing stands in the way. In order:
//   1. the fix file is opened;
//   2. an existing ROV log file is read (not written): refused when it is the fix
//      file or when it holds fixes, as after swapped arguments or a wildcard that
//      filled both;
//   3. the fix file's first block is read ahead: refused when no line of it reads as
//      a fix (any other format would become records at 0,0);
//   4. the ROV log file is opened for writing (open_run_output), which the caller
//      does once it has all the memory of the run: a run without it leaves the
//      ROV log file as it was.
// Nothing here writes a diagnostic: the caller says what failed.

#include "fd_io.hpp"
#include "first_block.hpp"
#include "utf16_source.hpp"

namespace rovlog {

enum class run_failure {
  none,
  open_input,  // the fix file cannot be opened: reason says why
  read_input,  // reading its first block failed: reason says why
  no_fix,      // no line of its first block reads as a fix
  open_output, // the ROV log file cannot be opened, or is refused: reason says why
};

struct run_files {
  int in = -1;  // open on success, and after a failure past open_input
  int out = -1; // open on success
  run_failure failed = run_failure::none;
  const char* reason = nullptr;
  bool judged_all = true;   // with no_fix: the whole input was judged, not its first block
  bool whole_input = false; // the fix file ended within its first block, read ahead
};

// The memory of the checks, had before anything is opened.
struct run_checks {
  fd_stream in;       // the fix file, read through `text`
  utf16_source text;  // its text, read ahead by `ahead`
  fd_stream existing; // an existing ROV log file, read through `existing_text`
  utf16_source existing_text;
  read_ahead ahead; // after success, the fix file's text from its first byte
};

// Throws std::bad_alloc when the memory cannot be had.
run_checks make_run_checks();

// The reason given when an existing ROV log file holds fixes.
constexpr const char holds_fixes_reason[] =
    "it holds fixes, not an ROV log (are the arguments swapped?)";

// Steps 1 to 3: opens the fix file and judges both files; nothing is opened for
// writing. On success, the conversion reads as_source(checks.ahead).
run_files check_run_files(const named_path& in, const named_path& out, run_checks& checks);

// Step 4, after check_run_files succeeded: opens the ROV log file into files.out,
// or sets files.failed and files.reason.
void open_run_output(run_files& files, const named_path& out);

} // namespace rovlog
