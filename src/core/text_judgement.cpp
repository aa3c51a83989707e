// The judgements of a text: the first block of an input read ahead (a stream in
// growing steps, then what has come, a file at once) and judged line by line, then
// handed out again ahead of the rest of the input; whether a text starts as an ROV
// log does.

#include "text_judgement.hpp"

#include "fix_record.hpp"
#include "text_source.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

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

first_block read_first_block(read_ahead& ahead, byte_source from, read_kind kind) {
  ahead = read_ahead{from, std::move(ahead.data)};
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

} // namespace rovlog
