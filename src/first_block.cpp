// The first block of an input read ahead (a stream in growing steps, then what has
// come, a file at once) and judged line by line, then handed out again ahead of the
// rest of the input.

#include "first_block.hpp"

#include "fix_record.hpp"

#include <algorithm>
#include <cstring>

namespace rovlog {
namespace {

// A stream is read ahead in growing steps, so that one whose first lines hold a fix
// (nearly every input) costs one small read and touches one page of the block.
constexpr std::size_t first_read_size = std::size_t{4} << 10;

// Where the whole lines in [p + from, p + to) end: after the last line feed, or at
// from when there is none.
std::size_t whole_lines_end(const char* p, std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i)
    if (p[i - 1] == '\n') return i;
  return from;
}

// After a stream's first fix: reads on while a read would not wait, to the block's
// end or the input's. A small input that has ended (a file through a pipe) is then
// known to be whole, and a live feed is not waited for.
void read_what_has_come(read_ahead& ahead, const byte_source& from) {
  char* const data = ahead.data.get();
  while (ahead.size < first_block_size && !ahead.at_end && ahead.error == 0 && read_ready(from))
    take_read(from.read(from.ctx, data + ahead.size, first_block_size - ahead.size), ahead.size,
              ahead.at_end, ahead.error);
  std::memset(data + ahead.size, 0, line_block::padding);
}

} // namespace

bool any_line_reads_as_fix(const char* begin, const char* end) {
  fix_record scratch;
  for (const char* p = begin; p < end;) {
    const scanned_line line = parse_fix_record_in_buffer(p, end, scratch);
    if (line.fields >= min_scanned_fields_of_fix) return true;
    p = line.next;
  }
  return false;
}

read_ahead make_read_ahead() {
  read_ahead ahead;
  ahead.data.reset(new char[first_block_size + line_block::padding]);
  return ahead;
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
  std::size_t step = kind == read_kind::file ? first_block_size : first_read_size;
  for (;;) {
    take_read(from.read(from.ctx, data + ahead.size, std::min(step, first_block_size - ahead.size)),
              ahead.size, ahead.at_end, ahead.error);
    std::memset(data + ahead.size, 0, line_block::padding);
    const bool full = ahead.size == first_block_size;
    const bool last = ahead.at_end || full || ahead.error != 0;
    // Whole lines only, until nothing more comes: the rest of a line may change its
    // scan.
    const std::size_t until = last ? ahead.size : whole_lines_end(data, judged, ahead.size);
    if (!fix && until > judged) {
      if (judged == 0 && starts_with_utf8_bom(data, until)) judged = utf8_bom.size();
      fix = any_line_reads_as_fix(data + judged, data + until);
      if (fix && kind == read_kind::stream) {
        read_what_has_come(ahead, from);
        return {true, false, ahead.size == first_block_size, 0};
      }
      judged = until;
    }
    if (last) {
      // A read error after the fix comes to the conversion, after the lines before it.
      if (fix) return {true, false, full, 0};
      const bool empty = ahead.size == 0 ||
                         (ahead.size == utf8_bom.size() && starts_with_utf8_bom(data, ahead.size));
      return {false, ahead.at_end && empty, full, ahead.error};
    }
    step = std::min(2 * step, first_block_size); // reads are many when they come short
  }
}

read_result read_ahead_read(void* ctx, char* buf, std::size_t size) {
  auto& ahead = *static_cast<read_ahead*>(ctx);
  if (ahead.given < ahead.size) {
    const std::size_t n = std::min(size, ahead.size - ahead.given);
    std::memcpy(buf, ahead.data.get() + ahead.given, n);
    ahead.given += n;
    return {n, 0};
  }
  if (ahead.error != 0) return {0, ahead.error};
  if (ahead.at_end) return {0, 0};
  return ahead.rest.read(ahead.rest.ctx, buf, size);
}

} // namespace rovlog
