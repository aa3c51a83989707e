#pragma once
// The byte layer: where the converter's bytes come from and go to (byte_source,
// byte_sink), the block reader, which hands the input out as blocks of whole lines,
// and the output buffer, which hands records to the sink in large blocks.
//
// It includes the record layer for one thing: a line longer than a block buffer is
// scanned as it streams through, and handed out as the short line that scans the same.
// Only the reader holds that line's pieces, so the reduction lives beside the reading.

#include "fix_record.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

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

// The bytes of a buffer: its own, from the heap, or a share of a region that outlives
// the buffer and is freed by its owner (a conversion's, see make_convert_memory).
struct buffer_free {
  bool shared = false;
  void operator()(char* bytes) const noexcept {
    if (!shared) delete[] bytes;
  }
};
using buffer_ptr = std::unique_ptr<char[], buffer_free>;

// A buffer that receives blocks of input. It never grows: a line longer than the
// buffer is scanned as it streams through it and handed out as a short line that
// scans the same (see next_block).
struct block_buffer {
  buffer_ptr data;      // room for size bytes and a short line, then line_block::padding
  std::size_t size = 0; // bytes read into it at most
};

// The bytes a block buffer of size bytes takes (SIZE_MAX for more than there are).
constexpr std::size_t block_buffer_bytes(std::size_t size) {
  constexpr std::size_t extra = max_short_line_size + line_block::padding;
  return size > SIZE_MAX - extra ? SIZE_MAX : (size < 4 ? 4 : size) + extra;
}

// Its bytes are block_buffer_bytes(size) from `place`, in a region that outlives the
// buffer, or from the heap when place is nullptr. Throws std::bad_alloc when the
// memory cannot be had.
block_buffer make_block_buffer(std::size_t size, char* place = nullptr);

// Reads a byte source and hands out its contents as blocks of whole lines, in order,
// each into the buffer of whoever asks for it; the unfinished line at the end of a
// read waits for the next block. A UTF-8 byte-order mark at the very start is skipped.
struct block_reader {
  byte_source source;
  buffer_ptr carry;        // the start of the line that the last block did not
  std::size_t carried = 0; // finish: fewer bytes than a block buffer holds
  bool at_start = true;    // nothing read yet, so a byte-order mark may follow
  bool at_end = false;
  int error = 0; // sticky read error; reading stops
};

// The bytes a block reader for blocks of block_size bytes takes.
constexpr std::size_t block_reader_bytes(std::size_t block_size) {
  return block_size < 4 ? 4 : block_size;
}

// A reader for block buffers of block_size bytes; its bytes are
// block_reader_bytes(block_size) from `place`, or from the heap (as for
// make_block_buffer). Throws std::bad_alloc when the memory cannot be had.
block_reader make_block_reader(byte_source source, std::size_t block_size, char* place = nullptr);

// Fills buf, made with the reader's block_size, with the next block (possibly empty)
// and returns true, or returns false when the input is exhausted or an earlier read
// failed. A line longer than the buffer is scanned as it is read, through the
// buffer, and the block holds in its place the short line that write_short_line
// gives for it; nothing of it is kept after the scan stops. When this call meets a
// read error, reader.error is set and the block holds the lines completed before
// it; the unfinished line is dropped.
bool next_block(block_reader& reader, block_buffer& buf, line_block& block);

// Collects output and hands it to the sink in large blocks.
struct out_buffer {
  byte_sink sink;
  buffer_ptr buf;
  std::size_t size = 0;
  std::size_t used = 0;
  int error = 0; // sticky write error; later output is dropped
};

// Its bytes are block_size from `place`, or from the heap (as for make_block_buffer).
// Throws std::bad_alloc when the memory cannot be had.
out_buffer make_out_buffer(byte_sink sink, std::size_t block_size, char* place = nullptr);

// Hands the collected output to the sink; out.error tells the outcome.
void flush(out_buffer& out);

// Returns a place for at least `room` bytes, flushing first if needed.
inline char* reserve(out_buffer& out, std::size_t room) {
  if (out.size - out.used < room) flush(out);
  return out.buf.get() + out.used;
}

} // namespace rovlog
