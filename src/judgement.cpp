// The judgements: the first block of an input read ahead (a stream in growing steps,
// then what has come, a file at once) and judged line by line, then handed out again
// ahead of the rest of the input; an output judged by what its path names and its
// text.

#include "judgement.hpp"

#include "fix_record.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace rovlog {
namespace {

// A stream is read ahead in growing steps, so that one whose first lines hold a fix
// (nearly every input) costs one small read and touches one page of the block.
constexpr std::size_t first_read_size = std::size_t{4} << 10;

// After a stream's first fix: reads on while a read would not wait, to the block's
// end or the input's. A small input that has ended (a file through a pipe) is then
// known to be whole, and a live feed is not waited for.
void read_what_has_come(read_ahead& ahead, const byte_source& from) {
  char* const data = ahead.data.get();
  while (ahead.size < read_ahead_size && !ahead.at_end && ahead.error == 0 && read_ready(from))
    take_read(from.read(from.ctx, data + ahead.size, read_ahead_size - ahead.size), ahead.size,
              ahead.at_end, ahead.error);
  std::memset(data + ahead.size, 0, line_block::padding);
}

} // namespace

std::string no_fix_reason(bool in_first_block, bool with_fields) {
  std::string reason =
      in_first_block ? "no line of its first " + std::to_string(read_ahead_size >> 10) + " KiB"
                     : std::string("no line of it");
  reason += " reads as a fix";
  if (with_fields) reason += " (fix number, latitude, longitude, easting, northing, distance)";
  return reason;
}

bool any_line_reads_as_fix(const char* begin, const char* end) {
  fix_record scratch;
  for (const char* p = begin; p < end;) {
    const scanned_line line = parse_fix_record_in_buffer(p, end, scratch);
    if (reads_as_fix(line.fields)) return true;
    p = line.next;
  }
  return false;
}

bool starts_with_rov_log_record(std::string_view text) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t last_comma = line.rfind(',');
  return last_comma != std::string_view::npos && line.substr(last_comma + 1) == logs_on_disk_tag &&
         static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 ==
             logs_on_disk_field_count;
}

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

first_block read_first_block(read_ahead& ahead, byte_source from, read_kind kind) {
  ahead.rest = from;
  ahead.size = 0;
  ahead.given = 0;
  ahead.error = 0;
  ahead.at_end = false;
  char* const data = ahead.data.get();
  std::size_t judged = 0; // the lines before it read as no fix
  bool fix = false;
  std::size_t step = kind == read_kind::file ? read_ahead_size : first_read_size;
  for (;;) {
    take_read(from.read(from.ctx, data + ahead.size, std::min(step, read_ahead_size - ahead.size)),
              ahead.size, ahead.at_end, ahead.error);
    std::memset(data + ahead.size, 0, line_block::padding);
    const bool full = ahead.size == read_ahead_size;
    const bool last = ahead.at_end || full || ahead.error != 0;
    // Whole lines only, until nothing more comes: the rest of a line may change its
    // scan.
    const std::size_t until = last ? ahead.size : whole_lines_end(data, judged, ahead.size);
    if (!fix && until > judged) {
      fix = any_line_reads_as_fix(data + judged, data + until);
      if (fix && kind == read_kind::stream) {
        read_what_has_come(ahead, from);
        return {true, false, ahead.size == read_ahead_size, 0};
      }
      judged = until;
    }
    if (last) {
      // A read error after the fix comes to the conversion, after the lines before it.
      if (fix) return {true, false, full, 0};
      return {false, ahead.at_end && ahead.size == 0, full, ahead.error};
    }
    step = std::min(2 * step, read_ahead_size); // reads are many when they come short
  }
}

namespace {

// A memory byte source over the bytes of a file's start.
struct bytes_source {
  std::string_view bytes;
};

read_result read_bytes(void* ctx, char* buf, std::size_t size) {
  auto& src = *static_cast<bytes_source*>(ctx);
  const std::size_t n = std::min(size, src.bytes.size());
  std::memcpy(buf, src.bytes.data(), n);
  src.bytes.remove_prefix(n);
  return {n, 0};
}

// The reason to refuse an existing, non-empty regular file as the ROV log file, or
// "". It is read through the judge's text source, and `judged` becomes what the read
// file shows.
std::string judge_contents(const char* path, judging_memory& judge, file_state& judged) {
  const opened_file existing = open_existing_output(path);
  if (existing.fd < 0) {
    if (existing.reason == nullptr) return changed_reason; // no longer such a file
    return std::string("it cannot be read to tell whether it is an ROV log (") + existing.reason +
           ")";
  }
  // Should the path name another file since it was looked at, that file is judged.
  judged = look_at_fd(existing.fd);
  judge.file.fd = existing.fd;
  restart_text_source(judge.text);
  const first_block first = read_first_block(judge.ahead, text_bytes(judge.text), read_kind::file);
  close_fd(existing.fd);
  const std::string_view text(judge.ahead.data.get(), judge.ahead.size);
  if (starts_with_rov_log_record(text)) return "";
  if (first.error != 0)
    return std::string("it cannot be read to tell whether it is an ROV log (") +
           std::strerror(first.error) + ")";
  return first.holds_fix ? holds_fixes_reason : not_a_log_reason;
}

} // namespace

first_bytes_kind judge_first_bytes(std::string_view bytes) {
  bytes_source src{bytes};
  text_source text = make_text_source({&src, read_bytes});
  read_ahead ahead = make_read_ahead();
  const first_block first = read_first_block(ahead, text_bytes(text), read_kind::file);
  if (first.empty) return first_bytes_kind::empty;
  if (starts_with_rov_log_record({ahead.data.get(), ahead.size})) return first_bytes_kind::rov_log;
  if (first.holds_fix) return first_bytes_kind::fixes;
  return first.full ? first_bytes_kind::no_fix_in_block : first_bytes_kind::no_fix;
}

std::string judge_output(const char* path, const file_state& input, judging_memory& judge,
                         file_state& judged) {
  if (*path == '\0') { // names nothing, and would put a new file in the current directory
    judged = file_state{};
    judged.error = ENOENT;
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
