// The order in which a run opens and judges its files; see the header.

#include "run_files.hpp"

#include <cstring>

namespace rovlog {

run_checks make_run_checks() {
  // The sources are joined up where they are used: the streams' addresses change
  // when the checks are moved.
  run_checks checks;
  checks.in = make_fd_stream(-1);
  checks.existing = make_fd_stream(-1);
  checks.text = make_utf16_source({});
  checks.existing_text = make_utf16_source({});
  checks.ahead = make_read_ahead();
  return checks;
}

namespace {

// The reason to refuse an existing ROV log file, or nullptr. A file that cannot be
// read is not judged: opening it for writing says what there is to say.
const char* refuse_existing(const named_path& out, int in, run_checks& checks) {
  const int fd = open_existing_output(out);
  if (fd < 0) return nullptr;
  const char* reason = nullptr;
  if (same_regular_file(in, fd)) {
    reason = same_file_reason;
  } else {
    checks.existing.fd = fd;
    checks.existing_text.inner = as_source(checks.existing);
    if (read_first_block(checks.ahead, as_source(checks.existing_text), read_kind::file).holds_fix)
      reason = holds_fixes_reason;
  }
  close_fd(fd);
  return reason;
}

} // namespace

run_files check_run_files(const named_path& in, const named_path& out, run_checks& checks) {
  run_files files;
  const opened_file input = open_input(in);
  if (input.fd < 0) {
    files.failed = run_failure::open_input;
    files.reason = input.reason;
    return files;
  }
  files.in = input.fd;
  // The output is judged first: after swapped arguments both checks fail, and the
  // output's reason is the one that tells what happened.
  if (const char* reason = refuse_existing(out, files.in, checks)) {
    files.failed = run_failure::open_output;
    files.reason = reason;
    return files;
  }
  checks.in.fd = files.in;
  checks.text.inner = as_source(checks.in);
  const read_kind kind = is_regular_file(files.in) ? read_kind::file : read_kind::stream;
  const first_block first = read_first_block(checks.ahead, as_source(checks.text), kind);
  if (!first.holds_fix && first.error != 0) {
    files.failed = run_failure::read_input;
    files.reason = std::strerror(first.error);
    return files;
  }
  if (!first.holds_fix && !first.empty) {
    files.failed = run_failure::no_fix;
    files.judged_all = !first.full;
    return files;
  }
  files.whole_input = checks.ahead.at_end;
  return files;
}

void open_run_output(run_files& files, const named_path& out) {
  const opened_file output = open_output(out, files.in);
  if (output.fd < 0) {
    files.failed = run_failure::open_output;
    files.reason = output.reason;
    return;
  }
  files.out = output.fd;
}

} // namespace rovlog
