#include "stream_io.hpp"

#include <cstring>

namespace rovlog {

line_reader make_line_reader(byte_source source, std::size_t block_size) {
  line_reader r;
  r.source = source;
  r.size = block_size < 4 ? 4 : block_size;
  r.buf.reset(new char[r.size + line_reader_padding]);
  return r;
}

namespace {

constexpr char utf8_bom[] = "\xEF\xBB\xBF";

// Makes room after the buffered bytes (moving the unfinished line to the front, or
// growing for a line as long as the buffer) and reads once.
void read_block(line_reader& r) {
  if (r.start > 0) {
    std::memmove(r.buf.get(), r.buf.get() + r.start, r.fill - r.start);
    r.fill -= r.start;
    r.scanned -= r.start;
    r.start = 0;
  }
  if (r.fill == r.size) {
    std::unique_ptr<char[]> bigger(new char[r.size * 2 + line_reader_padding]);
    std::memcpy(bigger.get(), r.buf.get(), r.fill);
    r.buf = std::move(bigger);
    r.size *= 2;
  }
  read_result got = r.source.read(r.source.ctx, r.buf.get() + r.fill, r.size - r.fill);
  if (got.error != 0)
    r.error = got.error;
  else if (got.count == 0)
    r.at_end = true;
  else
    r.fill += got.count;
  std::memset(r.buf.get() + r.fill, 0, line_reader_padding);
}

} // namespace

bool next_line_refill(line_reader& r, std::string_view& line) {
  for (;;) {
    if (r.error != 0) return false;
    if (r.at_start) {
      if (r.fill < 3 && !r.at_end) {
        read_block(r);
        continue;
      }
      r.at_start = false;
      if (r.fill >= 3 && std::memcmp(r.buf.get(), utf8_bom, 3) == 0) r.start = r.scanned = 3;
    }
    char* base = r.buf.get();
    if (r.scanned < r.fill) {
      auto* nl = static_cast<char*>(std::memchr(base + r.scanned, '\n', r.fill - r.scanned));
      if (nl) {
        std::size_t end = static_cast<std::size_t>(nl - base) + 1;
        line = std::string_view(base + r.start, end - r.start);
        r.start = r.scanned = end;
        return true;
      }
      r.scanned = r.fill;
    }
    if (r.at_end) {
      if (r.start == r.fill) return false;
      line = std::string_view(base + r.start, r.fill - r.start);
      r.start = r.fill;
      return true;
    }
    read_block(r);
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
  out.used = 0;
}

} // namespace rovlog
