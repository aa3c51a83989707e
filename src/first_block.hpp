#pragma once

// Telling a fix file from anything else by its first block, before any file is
// emptied or created: the run refuses an input in which no line reads as a fix (a
// manual, a semicolon file, UTF-16 without a byte-order mark would all become
// records at 0,0), and an output that holds fixes (the arguments swapped, or a
// wildcard that filled both). A real ROV log never holds a fix: its lines start
// with "NONE".

#include "byte_io.hpp"

#include <cstddef>
#include <memory>
#include <string_view>

namespace rovlog {

// A line reads as a fix when the scan gets at least its fix number, latitude and
// longitude.
constexpr int min_scanned_fields_of_fix = 3;

// Whether any line of [begin, end) reads as a fix. At least line_block::padding
// readable bytes follow end, and they are NUL unless the text ends in a line feed.
bool any_line_reads_as_fix(const char* begin, const char* end);

// How much of an input is judged: enough for the header lines of any fix file.
constexpr std::size_t first_block_size = std::size_t{128} << 10;

// The first block of an input, read ahead to be judged and then handed out again,
// ahead of the rest of the input, to whoever reads next: one pass over the input
// even from a pipe.
struct read_ahead {
  byte_source rest;
  std::unique_ptr<char[]> data; // first_block_size bytes, then line_block::padding
  std::size_t size = 0;         // bytes read ahead
  std::size_t given = 0;        // of those, bytes handed out again
  int error = 0;                // the read error that stopped reading ahead
  bool at_end = false;          // the input ended while reading ahead
};

// Throws std::bad_alloc when the memory cannot be had.
read_ahead make_read_ahead();

struct first_block {
  bool holds_fix; // a line of it reads as a fix
  bool empty;     // the input ended before any text (a byte-order mark is none)
  bool full;      // it ended at first_block_size bytes, not at the input's end
  int error;      // errno value of a read error met before a fix
};

// How an input is read ahead. A stream (a pipe, a terminal, a device) is read in
// growing steps until its first fix: a live feed is judged as soon as that fix
// arrives. Past it, it is read on only while its source says that a read would not
// wait (byte_source::ready), to the block's end or its own, so that a live feed never
// waits for more, and an input that has already ended, such as a small file through
// a pipe, is read whole. A regular file with a size, whose reads never wait, is asked
// for the whole block at once and read on past its first fix to the block's end or
// its own. Then ahead.at_end tells whether the block holds all of the input, which
// lets a small input be converted without starting workers.
enum class read_kind { stream, file };

// Starts `ahead` anew on `from` and reads as `kind` says, judging each piece, until
// a line reads as a fix (a stream: and then what has come), the block is full, the
// input ends or a read fails.
first_block read_first_block(read_ahead& ahead, byte_source from, read_kind kind);

// Hands out what read_first_block read, then the rest of its source. A read error
// or the end of input met while reading ahead comes after the bytes read before it,
// and stays: a terminal is not read again after its end-of-file key.
read_result read_ahead_read(void* ahead, char* buf, std::size_t size);

inline byte_source read_ahead_source(read_ahead& ahead) {
  return {&ahead, read_ahead_read};
}

} // namespace rovlog
