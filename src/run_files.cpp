// A run's order, from the paths to the finished log; see the header.

#include "run_files.hpp"

#include "convert.hpp"
#include "judgement.hpp"
#include "replace_file.hpp"
#include "system_hooks.hpp"
#include "text_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace rovlog {
namespace {

// The memory of a run's judgements and of its fix file's first block, had before
// anything is opened (throws std::bad_alloc when it cannot be). The output is judged
// first, through judge.ahead, which then reads the fix file's text ahead.
struct run_memory {
  judging_memory judge;
  file_text in; // the fix file
};

run_report failure(run_failure failed, std::string reason) {
  run_report report;
  report.failed = failed;
  report.reason = std::move(reason);
  return report;
}

run_report failure(run_failure failed, int error) {
  return failure(failed, std::string(std::strerror(error)));
}

enum class output_way {
  descriptor, // an inherited descriptor's name: written as it is, at its position
  device,     // a device or a FIFO: opened and written as it is
  in_place,   // a regular file opened, checked to be the one judged, and emptied
  replace     // a new file beside it, renamed over it when whole
};

struct run_output {
  output_way way = output_way::in_place;
  file_state judged;  // what the path showed when judged
  std::string target; // replace: the path renamed over, symbolic links resolved
  int fd = -1;        // in_place, device, descriptor
  new_file replacement;
};

// How the records reach the output. A log is replaced by a new file, renamed over it
// when whole, where that costs its readers nothing: the fix file is a regular file
// whose reads never wait, so that the conversion ends soon, and the log has no other
// name. Otherwise it is written in place.
output_way way_for(const named_path& out, const file_state& judged, int in) {
  if (out.fd >= 0) return output_way::descriptor;
  if (judged.error == 0 && !judged.regular) return output_way::device;
  // A symbolic link to nothing: the file is created where it points, as ever.
  if (judged.dangling_link) return output_way::in_place;
  // A live feed from a pipe or a terminal: its log's readers watch it grow.
  if (!is_nonempty_regular_file(in)) return output_way::in_place;
  // Other names would keep the old file: written where all its names see it.
  if (judged.error == 0 && judged.links > 1) return output_way::in_place;
  return output_way::replace;
}

// Opens the file itself for writing: the file judged, emptied, or a new one where
// there was none.
run_report open_in_place(run_output& output, const named_path& out, int in,
                         const file_state& input) {
  const create_mode create = output.judged.dangling_link ? create_mode::allowed
                             : output.judged.error != 0  ? create_mode::only_new
                                                         : create_mode::never;
  // A file, judged to be one or made where there was none, is opened without
  // waiting: a FIFO put at the path since must not hold the run for ever.
  const bool judged_file = output.way == output_way::in_place;
  opened_file opened = open_output(out, create, judged_file);
  if (opened.fd < 0) {
    // Made by another in the meantime, or gone, or a FIFO without a reader: not the
    // path judged.
    const bool raced = (create == create_mode::only_new && opened.error == EEXIST) ||
                       (create == create_mode::never && opened.error == ENOENT) ||
                       (judged_file && opened.error == ENXIO);
    return failure(run_failure::open_output, opened.error == EWOULDBLOCK ? busy_reason
                                             : raced                     ? changed_reason
                                                                         : opened.reason);
  }
  if (output.way == output_way::descriptor) {
    // The input's own descriptor, whatever it is, or its file under another.
    if (out.fd == in || is_the_input(input, look_at_fd(out.fd)))
      return failure(run_failure::open_output, same_file_reason);
    output.fd = opened.fd;
    return {};
  }
  output.fd = opened.fd;
  if (output.way == output_way::in_place && lock_for_writing(output.fd) != 0)
    return failure(run_failure::open_output, busy_reason);
  // A device is written to by others and keeps its identity; a file must be as it
  // was judged, and one made where there was none must hold nothing yet. Once
  // locked, the path must still name it: a run that replaced it meanwhile wrote
  // the log that readers see.
  const file_state now = look_at_fd(output.fd);
  const bool same = output.way == output_way::device
                        ? now.id == output.judged.id && !(now.regular && now.size > 0)
                    : output.judged.error == 0 ? unchanged(now, output.judged)
                                               : now.regular && now.size == 0;
  if (!same || (output.way == output_way::in_place && look_at_path(out.path).id != now.id))
    return failure(run_failure::open_output, changed_reason);
  if (const int error = empty_file(output.fd); error != 0)
    return failure(run_failure::open_output, error);
  return {};
}

// A directory where no new file can be made, or a name too long for the new file's.
bool cannot_make_beside(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG;
}

run_report open_run_output(run_output& output, const named_path& out, int in,
                           const file_state& input) {
  if (output.way == output_way::replace) {
    output.replacement = create_beside(output.target, output.judged);
    if (output.replacement.fd >= 0) return {};
    if (!cannot_make_beside(output.replacement.error))
      return failure(run_failure::open_output, output.replacement.error);
    output.way = output_way::in_place;
  }
  return open_in_place(output, out, in, input);
}

// Renames the closed new file over the path. No writer may hold the log while it
// is replaced, and none can start while the shared lock is held. The path may have
// changed during the run: then it is judged again, so that another run's log put
// there is replaced as any log is, and notes put there are kept.
run_report put_in_place(run_output& output, const file_state& input, run_memory& checks) {
  const held_file held = hold_against_writers(output.target.c_str());
  if (held.error == EWOULDBLOCK) return failure(run_failure::open_output, busy_reason);
  run_report report;
  file_state judged = output.judged;
  for (int tries = 0; tries < 2; ++tries) {
    int error = 0;
    const rename_outcome outcome =
        rename_if_judged(output.replacement, output.target, judged, error);
    if (outcome == rename_outcome::renamed) break;
    if (outcome == rename_outcome::failed) {
      report = failure(run_failure::write_output, error);
      break;
    }
    std::string reason = tries == 0
                             ? judge_output(output.target.c_str(), input, checks.judge, judged)
                             : changed_reason;
    if (reason.empty() && judged.error == 0 && !judged.regular) reason = changed_reason;
    // Put there by another user, in a directory where only a file's owner may rename
    // over it (as /tmp).
    if (reason.empty() && !may_rename_over(output.target, judged)) reason = others_file_reason;
    if (!reason.empty()) {
      report = failure(run_failure::open_output, std::move(reason));
      break;
    }
  }
  if (held.fd >= 0) close_fd(held.fd);
  return report;
}

// Closes the output and, for a new file, puts it in place, or removes it after a
// failure of the conversion or its own.
run_report finish_output(run_output& output, run_report converted, const file_state& input,
                         run_memory& checks) {
  if (output.way != output_way::replace) {
    const int error = close_fd(output.fd);
    if (converted.failed == run_failure::none && error != 0)
      return failure(run_failure::write_output, error);
    return converted;
  }
  new_file& file = output.replacement;
  if (converted.failed == run_failure::none) {
    if (const int error = close_new_file(file); error != 0)
      converted = failure(run_failure::write_output, error);
  }
  if (converted.failed == run_failure::none) {
    const line_counts counts = converted.counts;
    converted = put_in_place(output, input, checks);
    converted.counts = counts;
    converted.lost = file.lost;
  }
  if (converted.failed != run_failure::none) {
    if (remove_new_file(file) != 0) converted.left_behind = file.path;
    converted.displaced = file.displaced;
  }
  return converted;
}

// Steps 2 to 7, with the fix file open.
run_report run_open_input(int in, const named_path& out, run_memory& checks) {
  const file_state input = look_at_fd(in);
  // The output is judged first: after swapped arguments both judgements fail, and
  // the output's reason is the one that tells what happened.
  run_output output;
  if (out.fd < 0) {
    std::string reason = judge_output(out.path, input, checks.judge, output.judged);
    if (!reason.empty()) return failure(run_failure::open_output, std::move(reason));
  }
  output.way = way_for(out, output.judged, in);
  if (output.way == output_way::replace) {
    output.target = resolved_path(out.path);
    if (!may_rename_over(output.target, output.judged)) output.way = output_way::in_place;
  }

  checks.in.file.fd = in;
  const read_kind kind = is_nonempty_regular_file(in) ? read_kind::file : read_kind::stream;
  const first_block first = read_first_block(checks.judge.ahead, text_bytes(checks.in.text), kind);
  if (!first.holds_fix && first.error != 0) return failure(run_failure::read_input, first.error);
  if (!first.holds_fix && !first.empty)
    return failure(run_failure::no_fix, no_fix_reason(first.full));

  // All the memory of the run is had before the output is opened.
  convert_memory_ptr memory;
  try {
    convert_options options = options_for_input(checks.judge.ahead.at_end, read_ahead_size);
    options.hooks = system_hooks();
    memory = make_convert_memory(options);
  } catch (const std::bad_alloc&) {
    return failure(run_failure::no_memory, ENOMEM);
  }
  if (run_report opened = open_run_output(output, out, in, input);
      opened.failed != run_failure::none) {
    if (output.fd >= 0) close_fd(output.fd);
    return opened;
  }

  const int out_fd = output.way == output_way::replace ? output.replacement.fd : output.fd;
  descriptor sink = make_descriptor(out_fd);
  const convert_result result =
      convert_stream(*memory, read_ahead_source(checks.judge.ahead), fd_sink(sink));
  run_report converted;
  if (result.status == convert_status::read_failed)
    converted = failure(run_failure::read_input, result.error);
  else if (result.status == convert_status::no_memory)
    converted = failure(run_failure::no_memory, result.error);
  else if (result.status == convert_status::write_failed)
    converted = failure(run_failure::write_output, result.error);
  converted.counts = result.counts;
  return finish_output(output, converted, input, checks);
}

} // namespace

run_report run_conversion(const named_path& in, const named_path& out) {
  std::optional<run_memory> checks;
  try {
    checks.emplace();
  } catch (const std::bad_alloc&) {
    return failure(run_failure::no_memory, ENOMEM);
  }
  const opened_file input = open_input(in);
  if (input.fd < 0) return failure(run_failure::open_input, input.reason);
  run_report report = run_open_input(input.fd, out, *checks);
  close_fd(input.fd);
  return report;
}

} // namespace rovlog
