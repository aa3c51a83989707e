// The judgements of a run's files: an output judged by what its path names and its
// text, and whether a file is as it was judged.

#include "judgement.hpp"

#include <cerrno>
#include <cstring>

namespace rovlog {

bool is_the_input(const file_state& input, const file_state& output) {
  return input.regular && output.error == 0 && output.id == input.id;
}

bool unchanged(const file_state& now, const file_state& judged) {
  return now.error == 0 && now.id == judged.id && now.size == judged.size &&
         now.modified == judged.modified;
}

bool still_judged(const char* path, const file_state& judged) {
  const file_state now = look_at_path(path);
  if (judged.error == ENOENT) return now.error == ENOENT && !now.dangling_link;
  return unchanged(now, judged);
}

namespace {

std::string unreadable_reason(const char* why) {
  return std::string("it cannot be read to tell whether it is an ROV log (") + why + ")";
}

// The reason to refuse an existing, non-empty regular file as the ROV log file, or
// "". It is read through the judge's text source, and `judged` becomes what the read
// file shows.
std::string judge_contents(const char* path, judging_memory& judge, file_state& judged) {
  const opened_file existing = open_existing_output(path);
  if (existing.fd < 0) // no reason: no longer such a file
    return existing.reason == nullptr ? changed_reason : unreadable_reason(existing.reason);
  // Should the path name another file since it was looked at, that file is judged.
  judged = look_at_fd(existing.fd);
  judge.existing.file.fd = existing.fd;
  restart_text_source(judge.existing.text);
  const first_block first =
      read_first_block(judge.ahead, text_bytes(judge.existing.text), read_kind::file);
  close_fd(existing.fd);
  const std::string_view text(judge.ahead.data.get(), judge.ahead.size);
  if (starts_with_rov_log_record(text)) return "";
  if (first.error != 0) return unreadable_reason(std::strerror(first.error));
  return first.holds_fix ? holds_fixes_reason : not_a_log_reason;
}

} // namespace

std::string judge_output(const char* path, const file_state& input, judging_memory& judge,
                         file_state& judged) {
  if (*path == '\0') { // names nothing, and would put a new file in the current directory
    judged = {.error = ENOENT};
    return std::strerror(ENOENT);
  }
  judged = look_at_path(path);
  if (judged.error == ENOENT) return "";
  if (judged.error != 0) return std::strerror(judged.error);
  if (judged.directory) return std::strerror(EISDIR);
  if (!judged.regular) return ""; // a device or a FIFO, written as it is
  if (is_the_input(input, judged)) return same_file_reason;
  // Judged under a shared lock: no run writes it in place meanwhile, so what is
  // read is never a log half written.
  const held_file held = hold_against_writers(path);
  if (held.error == EWOULDBLOCK) return busy_reason;
  std::string reason = judged.size == 0 ? "" : judge_contents(path, judge, judged);
  if (held.fd >= 0) close_fd(held.fd);
  // A file that could not be written in place is not replaced either.
  if (const int error = check_writable(path, judged); reason.empty() && error != 0)
    reason = std::strerror(error);
  return reason;
}

} // namespace rovlog
