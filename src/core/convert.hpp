#pragma once
// The conversion of a whole fix file into ROV log records, from a byte source to a
// byte sink, by workers converting blocks of lines side by side (convert.cpp).

#include "block_reader.hpp"
#include "byte_io.hpp"
#include "convert_profile.hpp"
#include "fix_record.hpp" // line_values

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rovlog {

enum class convert_status { ok, read_failed, write_failed, no_memory };

// The lines that gave no whole fix: the four values their record shows (latitude,
// longitude, easting, northing) did not all come from the line itself, so the
// record repeats values of the lines before it (a header, a blank line, a line cut
// short). Counted as the records are written, so that a person can be told.
constexpr std::size_t partial_lines_named = 3;
struct line_counts {
  std::uint64_t lines = 0;   // lines converted, one record each
  std::uint64_t partial = 0; // those of them that gave no whole fix
  // The numbers of the first of those (from 1), as many as there are up to
  // partial_lines_named.
  std::uint64_t first_partial[partial_lines_named] = {};
};

// A block of lines whose records have all reached the sink, told in the order of
// the lines, before any record of the next block reaches it: what a watcher needs to
// follow the records as they go out (the page that draws the track).
struct written_block {
  std::uint64_t first_line; // the number of its first line, from 1
  std::uint64_t lines;      // lines in it, one record each
  // One for each line, in order, when the watch asks for them; else nullptr.
  const line_values* values;
  line_block text; // its lines, as read (readable while the watch is told)
};

// The watch is called by whichever worker ends the block's turn, under the run's
// lock, before the turn passes: it must not wait, nor call into the run. The sink
// is called by the worker holding the turn, without the lock; a watch that shares
// its context with the sink is ordered with it by the turn. A watch may ask for each
// line's values: the general scanner and the fast path for common lines hand them
// out alike.
struct block_watch {
  void* ctx = nullptr;
  void (*written)(void* ctx, const written_block& block) = nullptr;
  bool values = false;
};

struct convert_result {
  convert_status status = convert_status::ok;
  int error = 0; // errno value of the failure, 0 when ok
  line_counts counts;
};

// What the pipeline asks of the system, which it cannot reach itself: the program
// gives the system's own (system_hooks.hpp); without them (tests, the page) no
// worker is placed, no region advised and no clock read. Each may be null.
struct pipeline_hooks {
  int (*current_cpu)() = nullptr; // the calling thread's CPU, -1 where it cannot be told
  void (*start_elsewhere)(int creator_cpu) = nullptr; // a worker off its creator's CPU
  void (*advise_huge_pages)(char* bytes, std::size_t size) = nullptr; // a large region
  clock_reader read_clock = nullptr;                                  // for a profile
};

struct convert_options {
  // Input converted as one block.
  std::size_t read_block = std::size_t{128} << 10;
  // Room for a block's records while they wait for its turn to be written; a block
  // whose records outgrow it (a block of very short lines) waits for its turn with
  // the records it has, writes them and goes on.
  std::size_t write_block = std::size_t{768} << 10;
  // Workers converting blocks side by side; the output is the same for any number.
  // Fewer run when no more threads can be started. One converts on the calling
  // thread and starts none.
  unsigned threads = 1;
  // Every line through the general scanner, even where the processor runs the fast
  // scan of common lines; for tests, which compare the two.
  bool general_scan_only = false;
  // Filled with where the time went, when not null.
  convert_profile* profile = nullptr;
  // Told of each block as it is written, when its function is not null.
  block_watch watch = {};
  pipeline_hooks hooks = {};
};

// The options of a run. An input known to end within whole_block bytes (read ahead)
// is converted on the calling thread, with buffers for that one block: a small file,
// or a small input through a pipe whose writer had finished by the time it was read
// ahead, costs no thread and no processor count. A larger one gets a worker per
// processor, at least two so that a write waiting for the disk does not stop the
// conversion, and at most four, as each holds a block of input and its output.
convert_options options_for_input(bool whole_input, std::size_t whole_block);

// All the memory of a conversion, had at once before anything is read or written:
// none of it grows later, whatever the input.
struct convert_memory;
struct convert_memory_free {
  void operator()(convert_memory* memory) const noexcept;
};
using convert_memory_ptr = std::unique_ptr<convert_memory, convert_memory_free>;

// Throws std::bad_alloc when the memory cannot be had.
convert_memory_ptr make_convert_memory(const convert_options& options);

// Converts every line of the fix file from in into one ROV log record on out, with
// memory made for it (and used by one conversion at a time). On a read error the
// records of the lines completed before it are still written.
convert_result convert_stream(convert_memory& memory, byte_source in, byte_sink out);

// The same with memory of its own. When that memory cannot be had, nothing is read
// or written and the result is no_memory with ENOMEM.
convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options = {});

} // namespace rovlog
