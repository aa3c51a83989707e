/*
 * Turns raw reads into blocks of whole lines and gathers output into large writes. The unfinished
 * tail of a block is held in the reader's carry and opens the next block, so successive calls must
 * use the same reader. Errors stay in the reader or the output buffer and stop further work there.
 */
#include "stream_io.hpp"

#include <cstring>

namespace rovlog {

block_buffer make_block_buffer(std::size_t size) {
  block_buffer b;
  // Doubling a size of 0 in grow would never make room.
  b.size = size < 4 ? 4 : size;
  b.data.reset(new char[b.size + block_padding]);
  return b;
}

namespace {

constexpr char utf8_bom[] = "\xEF\xBB\xBF";

// Doubles the buffer, keeping its first `used` bytes.
void grow(block_buffer& b, std::size_t used) {
  std::unique_ptr<char[]> bigger(new char[b.size * 2 + block_padding]);
  std::memcpy(bigger.get(), b.data.get(), used);
  b.data = std::move(bigger);
  b.size *= 2;
}

// One past the last line feed in [from, to), or 0 when there is none.
std::size_t end_of_last_line(const char* data, std::size_t from, std::size_t to) {
  while (to > from) {
    if (data[to - 1] == '\n') return to;
    --to;
  }
  return 0;
}

} // namespace

bool next_block(block_reader& r, block_buffer& b, line_block& block) {
  if (r.error != 0 || r.at_end) return false;
  std::size_t fill = r.carry.size();
  while (b.size < fill) grow(b, 0);
  if (fill > 0) std::memcpy(b.data.get(), r.carry.data(), fill);
  r.carry.clear();

  std::size_t begin = 0;
  std::size_t searched = fill; // the carried line holds no line feed
  for (;;) {
    // A read of zero bytes could pass for the end of input.
    if (fill == b.size) grow(b, fill);
    const read_result got = r.source.read(r.source.ctx, b.data.get() + fill, b.size - fill);
    if (got.error != 0)
      r.error = got.error;
    else if (got.count == 0)
      r.at_end = true;
    else
      fill += got.count;
    const bool more = r.error == 0 && !r.at_end;

    if (r.at_start) {
      // The mark may arrive split over several reads.
      if (fill < 3 && more) continue;
      r.at_start = false;
      if (fill >= 3 && std::memcmp(b.data.get(), utf8_bom, 3) == 0) begin = searched = 3;
    }

    std::size_t end = fill; // at the end of input the last line needs no line feed
    if (!r.at_end) {
      end = end_of_last_line(b.data.get(), searched, fill);
      if (end == 0 && more) {
        searched = fill;
        continue;
      }
      // A read error before any line feed gives an empty block.
      if (end == 0) end = begin;
      // With "ab\ncd" read, end is 3 and "cd" is carried. This must precede the memset, which
      // overwrites the bytes after end.
      if (more) r.carry.assign(b.data.get() + end, b.data.get() + fill);
    }
    std::memset(b.data.get() + end, 0, block_padding);
    block = {b.data.get() + begin, b.data.get() + end};
    return true;
  }
}

out_buffer make_out_buffer(byte_sink sink, std::size_t block_size) {
  out_buffer o;
  o.sink = sink;
  o.size = block_size;
  o.buf.reset(new char[o.size]);
  return o;
}

void flush(out_buffer& out) {
  if (out.used > 0 && out.error == 0)
    out.error = out.sink.write_all(out.sink.ctx, out.buf.get(), out.used);
  // Emptied even after a failure, so reserve can go on reusing the buffer.
  out.used = 0;
}

} // namespace rovlog
