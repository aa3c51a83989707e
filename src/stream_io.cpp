#include "stream_io.hpp"

#include <cstring>
#include <system_error>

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

namespace {

void write_in_background(background_writer* bw, byte_sink sink) {
  std::unique_lock<std::mutex> guard(bw->lock);
  for (;;) {
    bw->changed.wait(guard, [bw] { return bw->busy || bw->stop; });
    if (!bw->busy) return;
    guard.unlock();
    const int error = sink.write_all(sink.ctx, bw->block.get(), bw->block_used);
    guard.lock();
    if (bw->error == 0) bw->error = error;
    bw->busy = false;
    bw->changed.notify_all();
  }
}

// Waits until the background thread has written the block in hand.
void wait_idle(background_writer& bw, std::unique_lock<std::mutex>& guard) {
  bw.changed.wait(guard, [&bw] { return !bw.busy; });
}

} // namespace

background_writer::~background_writer() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  changed.notify_all();
  thread.join();
}

out_buffer make_out_buffer(byte_sink sink, std::size_t block_size, bool in_background) {
  out_buffer o;
  o.sink = sink;
  o.size = block_size;
  o.buf.reset(new char[o.size]);
  if (in_background) {
    o.background = std::make_unique<background_writer>();
    o.background->block.reset(new char[o.size]);
    try {
      o.background->thread = std::thread(write_in_background, o.background.get(), sink);
    } catch (const std::system_error&) {
      o.background.reset(); // no thread to be had: write in place instead
    }
  }
  return o;
}

void flush(out_buffer& out) {
  if (out.used > 0 && out.error == 0) {
    if (background_writer* bw = out.background.get()) {
      std::unique_lock<std::mutex> guard(bw->lock);
      wait_idle(*bw, guard);
      out.error = bw->error;
      if (out.error == 0) {
        std::swap(out.buf, bw->block);
        bw->block_used = out.used;
        bw->busy = true;
        bw->changed.notify_all();
      }
    } else {
      out.error = out.sink.write_all(out.sink.ctx, out.buf.get(), out.used);
    }
  }
  out.used = 0;
}

void finish(out_buffer& out) {
  flush(out);
  if (background_writer* bw = out.background.get()) {
    std::unique_lock<std::mutex> guard(bw->lock);
    wait_idle(*bw, guard);
    if (out.error == 0) out.error = bw->error;
  }
}

} // namespace rovlog
