// The block reader, which hands out the input as blocks of whole lines and has a
// line longer than its buffer shortened as it streams through.

#include "block_reader.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rovlog {

block_buffer make_block_buffer(std::size_t size, char* place) {
  return {buffer_bytes(block_buffer_bytes(size), place), size < 4 ? 4 : size};
}

block_reader make_block_reader(byte_source source, long_line_shortener shorten,
                               std::size_t block_size, char* place) {
  return {source, shorten, buffer_bytes(block_reader_bytes(block_size), place)};
}

void restart_block_reader(block_reader& reader, byte_source source) {
  reader = block_reader{source, reader.shorten, std::move(reader.carry)};
}

read_ahead make_read_ahead() {
  read_ahead ahead;
  ahead.data.reset(new char[read_ahead_size + line_block::padding]);
  return ahead;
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

std::size_t whole_lines_end(const char* data, std::size_t from, std::size_t to) {
  for (std::size_t i = to; i > from; --i)
    if (data[i - 1] == '\n') return i;
  return from;
}

namespace {

// A line longer than the block buffer, read on through that buffer.
struct long_line {
  block_reader& reader;
  block_buffer& buf;
};

// Reads the next piece of a long line over the one before it; false at the end of
// the input or on a read error, which it records in the reader.
bool read_more(void* ctx, const char*& pos, const char*& end) {
  auto& line = *static_cast<long_line*>(ctx);
  block_reader& r = line.reader;
  while (r.error == 0 && !r.at_end) {
    std::size_t got = 0;
    take_read(r.source.read(r.source.ctx, line.buf.data.get(), line.buf.size), got, r.at_end,
              r.error);
    if (got > 0) {
      pos = line.buf.data.get();
      end = pos + got;
      return true;
    }
  }
  return false;
}

// The buffer is full, of a line with no line feed in it.
// Has the line shortened as it streams through, skips the rest of it to its line
// feed and carries what follows; the block is the short line.
void next_long_line(block_reader& r, block_buffer& b, line_block& block) {
  long_line ctx{r, b};
  line_stream line{b.data.get(), b.data.get() + b.size, &ctx, read_more};
  // The buffer is read into until the line ends, so the short line waits aside.
  char short_line[max_short_line_size];
  const auto short_size = static_cast<std::size_t>(r.shorten(line, short_line) - short_line);
  for (;;) {
    const auto* nl = static_cast<const char*>(
        std::memchr(line.pos, '\n', static_cast<std::size_t>(line.end - line.pos)));
    if (nl) {
      // What follows the line feed is the start of the next lines: it fits the carry,
      // which is as large as the buffer.
      r.carried = static_cast<std::size_t>(line.end - (nl + 1));
      std::memcpy(r.carry.get(), nl + 1, r.carried);
      break;
    }
    if (!read_more(&ctx, line.pos, line.end)) break;
  }
  char* const data = b.data.get();
  // A read error drops the unfinished line, as for a short one.
  const std::size_t size = r.error != 0 ? 0 : short_size;
  std::memcpy(data, short_line, size);
  char* const end = data + size;
  std::memset(end, 0, line_block::padding);
  block = {data, end};
}

} // namespace

bool next_block(block_reader& r, block_buffer& b, line_block& block) {
  if (r.error != 0 || r.at_end) return false;
  std::size_t fill = r.carried;
  if (fill > 0) std::memcpy(b.data.get(), r.carry.get(), fill);
  r.carried = 0;

  // The bytes before searched hold no line feed (the carried start of a line has
  // none), so each read is searched for one from there only.
  std::size_t searched = fill;
  for (;;) {
    if (fill == b.size) {
      // A line longer than the buffer: no line feed in it.
      next_long_line(r, b, block);
      return true;
    }
    take_read(r.source.read(r.source.ctx, b.data.get() + fill, b.size - fill), fill, r.at_end,
              r.error);
    const bool more = r.error == 0 && !r.at_end;

    std::size_t end = fill; // at the end of input the last line needs no line feed
    if (!r.at_end) {
      end = whole_lines_end(b.data.get(), searched, fill);
      if (end == searched) { // no line feed yet, nor before searched
        if (more) {
          searched = fill;
          continue;
        }
        end = 0; // a read error: the unfinished line is dropped
      }
      if (more) {
        r.carried = fill - end;
        std::memcpy(r.carry.get(), b.data.get() + end, r.carried);
      }
    }
    std::memset(b.data.get() + end, 0, line_block::padding);
    block = {b.data.get(), b.data.get() + end};
    return true;
  }
}

} // namespace rovlog
