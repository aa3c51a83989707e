#pragma once
// The byte layer: where the converter's bytes come from and go to (byte_source,
// byte_sink), the memory that holds them, and the output buffer, which hands bytes
// to a sink in large blocks. It knows nothing of lines or records.

#include <cstddef>
#include <memory>

namespace rovlog {

struct read_result {
  std::size_t count; // bytes read; 0 with error 0 means end of input
  int error;         // errno value, or 0
};

// Where bytes come from and go to. Called once per block, never per line.
struct byte_source {
  void* ctx;
  read_result (*read)(void* ctx, char* buf, std::size_t size);
  // Whether a read now would return without waiting for input: with bytes, at the
  // end of input or with an error. False, or no function, when it may wait. A source
  // that holds bytes of its own may take in, without waiting, what its own source
  // has, to answer.
  bool (*ready)(void* ctx) = nullptr;
};

// Whether a read of `from` now would return without waiting; false when it cannot
// be told.
inline bool read_ready(const byte_source& from) {
  return from.ready != nullptr && from.ready(from.ctx);
}

struct byte_sink {
  void* ctx;
  // Writes all size bytes or fails; returns 0 or an errno value.
  int (*write_all)(void* ctx, const char* data, std::size_t size);
};

// Takes in what a read gave: its bytes are added to `filled`, or the end of input or
// the error is recorded, where each reader keeps them.
inline void take_read(const read_result& got, std::size_t& filled, bool& at_end, int& error) {
  if (got.error != 0)
    error = got.error;
  else if (got.count == 0)
    at_end = true;
  else
    filled += got.count;
}

// The bytes of a buffer: its own, from the heap, or a share of a region that outlives
// the buffer and is freed by its owner (a conversion's).
struct buffer_free {
  bool shared = false;
  void operator()(char* bytes) const noexcept {
    if (!shared) delete[] bytes;
  }
};
using buffer_ptr = std::unique_ptr<char[], buffer_free>;

// size bytes at `place`, in a region that outlives the buffer, or from the heap when
// place is nullptr. Throws std::bad_alloc when the memory cannot be had.
buffer_ptr buffer_bytes(std::size_t size, char* place);

// Collects output and hands it to the sink in large blocks.
struct out_buffer {
  byte_sink sink;
  buffer_ptr buf;
  std::size_t size = 0;
  std::size_t used = 0;
  int error = 0; // sticky write error; later output is dropped
};

// Its bytes are block_size from `place`, or from the heap (as for buffer_bytes).
out_buffer make_out_buffer(byte_sink sink, std::size_t block_size, char* place = nullptr);

// Starts out anew, empty, on sink, with the bytes it has.
inline void restart_out_buffer(out_buffer& out, byte_sink sink) {
  out.sink = sink;
  out.used = 0;
  out.error = 0;
}

// Hands the collected output to the sink; out.error tells the outcome.
void flush(out_buffer& out);

// Returns a place for at least `room` bytes, flushing first if needed.
inline char* reserve(out_buffer& out, std::size_t room) {
  if (out.size - out.used < room) flush(out);
  return out.buf.get() + out.used;
}

} // namespace rovlog
