#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace rovlog {

struct read_result {
  std::size_t count; // bytes read; 0 with error 0 means end of input
  int error;         // errno value, or 0
};

// Where bytes come from and go to. Called once per block, never per line.
struct byte_source {
  void* ctx;
  read_result (*read)(void* ctx, char* buf, std::size_t size);
};

struct byte_sink {
  void* ctx;
  // Writes all size bytes or fails; returns 0 or an errno value.
  int (*write_all)(void* ctx, const char* data, std::size_t size);
};

// Bytes readable after every line a line_reader hands out; NULs after the last one.
constexpr std::size_t line_reader_padding = 16;

// Reads a byte source in large blocks and hands out one line at a time. A line is
// everything up to and including the next line feed, or the rest of the input when
// no line feed follows. The buffer grows only for a line longer than the buffer.
struct line_reader {
  byte_source source;
  std::unique_ptr<char[]> buf;
  std::size_t size = 0;    // capacity of buf
  std::size_t start = 0;   // first byte not yet handed out
  std::size_t scanned = 0; // bytes in [start, scanned) hold no line feed
  std::size_t fill = 0;    // bytes of buf holding input
  bool at_start = true;    // nothing looked at yet, so a byte-order mark may follow
  bool at_end = false;
  int error = 0; // sticky read error; reading stops
};

line_reader make_line_reader(byte_source source, std::size_t block_size);

// next_line when the buffered bytes hold no further line feed.
bool next_line_refill(line_reader& reader, std::string_view& line);

// Returns false at the end of input or on a read error (then reader.error is set).
// A UTF-8 byte-order mark at the very start of the input is skipped. After a read
// error the incomplete line in hand is not returned.
inline bool next_line(line_reader& reader, std::string_view& line) {
  if (!reader.at_start && reader.scanned < reader.fill) {
    char* const base = reader.buf.get();
    const auto* nl = static_cast<const char*>(
        std::memchr(base + reader.scanned, '\n', reader.fill - reader.scanned));
    if (nl) {
      const auto end = static_cast<std::size_t>(nl - base) + 1;
      line = std::string_view(base + reader.start, end - reader.start);
      reader.start = reader.scanned = end;
      return true;
    }
  }
  return next_line_refill(reader, line);
}

// Writes full output blocks on a second thread while the next block is filled.
struct background_writer {
  std::mutex lock;
  std::condition_variable changed;
  std::unique_ptr<char[]> block; // the block being written, or free for the next one
  std::size_t block_used = 0;
  bool busy = false; // block is handed over and not yet written
  bool stop = false;
  int error = 0;
  std::thread thread;

  background_writer() = default;
  background_writer(const background_writer&) = delete;
  background_writer& operator=(const background_writer&) = delete;
  ~background_writer(); // stops and joins the thread
};

// Collects output and hands it to the sink in large blocks.
struct out_buffer {
  byte_sink sink;
  std::unique_ptr<char[]> buf;
  std::size_t size = 0;
  std::size_t used = 0;
  int error = 0; // sticky write error; later output is dropped
  std::unique_ptr<background_writer> background;
};

// With in_background, full blocks are written by a second thread.
out_buffer make_out_buffer(byte_sink sink, std::size_t block_size, bool in_background = false);

// Hands the collected output to the sink (or to the background thread). A write
// error may show in out.error only at a later flush or at finish.
void flush(out_buffer& out);

// Flushes and waits until everything is written; out.error tells the outcome.
void finish(out_buffer& out);

// Returns a place for at least `room` bytes, flushing first if needed.
inline char* reserve(out_buffer& out, std::size_t room) {
  if (out.size - out.used < room) flush(out);
  return out.buf.get() + out.used;
}

} // namespace rovlog
