#pragma once
// The block layer: the block reader, which hands a byte source's contents out as
// blocks of whole lines, each into a buffer that never grows. It knows lines only as
// bytes up to a line feed: what a line means is the scanner's business, and a line
// longer than a buffer is handed, in pieces, to a function the reader is given.

#include "byte_io.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rovlog {

// Lines as the block reader hands them out: each ends in a line feed but the last,
// which may end at end. The padding bytes after end are readable and NUL, so that a
// scan may load eight bytes at a time from any point up to end without checking for
// it, and a NUL stops it.
struct line_block {
  static constexpr std::size_t padding = 8;
  const char* begin;
  const char* end;
};

// A line that arrives in pieces: [pos, end) is the piece at hand, and more() replaces
// it with the next one, returning false at the end of the input.
struct line_stream {
  const char* pos;
  const char* end;
  void* ctx;
  bool (*more)(void* ctx, const char*& pos, const char*& end);
};

// Room for the short line that stands for a line longer than a block buffer.
constexpr std::size_t max_short_line_size = 128;

// What a block reader does with a line longer than its buffer: it hands the line's
// pieces to a function of this type, which reads as many of them as it needs (never
// past a line feed) and writes at out, in at most max_short_line_size bytes, the
// short line that stands for the long one, line feed included, and returns its end.
// The reader skips the rest of the line. Nothing of the long line is kept.
using long_line_shortener = char* (*)(line_stream& line, char* out);

// A buffer that receives blocks of input. It never grows: a line longer than the
// buffer streams through it and is handed out as a short line (see next_block).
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
// read waits for the next block.
struct block_reader {
  byte_source source;
  long_line_shortener shorten;
  buffer_ptr carry;        // the start of the line that the last block did not
  std::size_t carried = 0; // finish: fewer bytes than a block buffer holds
  bool at_end = false;
  int error = 0; // sticky read error; reading stops
};

// The bytes a block reader for blocks of block_size bytes takes.
constexpr std::size_t block_reader_bytes(std::size_t block_size) {
  return block_size < 4 ? 4 : block_size;
}

// A reader for block buffers of block_size bytes, which shortens long lines with
// `shorten`; its bytes are block_reader_bytes(block_size) from `place`, or from the
// heap (as for make_block_buffer). Throws std::bad_alloc when the memory cannot be had.
block_reader make_block_reader(byte_source source, long_line_shortener shorten,
                               std::size_t block_size, char* place = nullptr);

// The bytes of an input read ahead of its conversion (read_first_block): judged
// for a fix, enough for the header lines of any fix file; and, when the input ends
// within them, converted as one block of this size.
constexpr std::size_t read_ahead_size = std::size_t{128} << 10;

// The first block of an input, read ahead to be judged and then handed out again,
// ahead of the rest of the input, to whoever reads next: one pass over the input
// even from a pipe.
struct read_ahead {
  byte_source rest;
  std::unique_ptr<char[]> data; // read_ahead_size bytes, then line_block::padding
  std::size_t size = 0;         // bytes read ahead
  std::size_t given = 0;        // of those, bytes handed out again
  int error = 0;                // the read error that stopped reading ahead
  bool at_end = false;          // the input ended while reading ahead
};

// Throws std::bad_alloc when the memory cannot be had.
read_ahead make_read_ahead();

// Hands out what was read ahead (by read_first_block), then the rest of its source. A read error
// or the end of input met while reading ahead comes after the bytes read before it,
// and stays: a terminal is not read again after its end-of-file key.
read_result read_ahead_read(void* ahead, char* buf, std::size_t size);

inline byte_source read_ahead_source(read_ahead& ahead) {
  return {&ahead, read_ahead_read};
}

// Where the whole lines in [data + from, data + to) end: one past the last line
// feed, or from when there is none.
std::size_t whole_lines_end(const char* data, std::size_t from, std::size_t to);

// Starts the reader anew on source, with the memory it has.
void restart_block_reader(block_reader& reader, byte_source source);

// Fills buf, made with the reader's block_size, with the next block (possibly empty)
// and returns true, or returns false when the input is exhausted or an earlier read
// failed. A line longer than the buffer is read through the buffer, in pieces handed
// to the reader's shortener, and the block holds in its place the short line that
// the shortener wrote for it. When this call meets a read error, reader.error is set
// and the block holds the lines completed before it; the unfinished line is dropped.
bool next_block(block_reader& reader, block_buffer& buf, line_block& block);

} // namespace rovlog
