#pragma once
// What a text says of itself, judged before any file is emptied or created:
//   - whether it holds a fix: the run refuses an input in which no line of its
//     first block reads as a fix (a manual, a semicolon file, UTF-16 without a
//     byte-order mark would all become records at 0,0), and an output that holds
//     fixes (the arguments swapped, or a wildcard that filled both). A real ROV log
//     never holds a fix: its lines start with "NONE";
//   - whether it is an ROV log, which alone may be replaced.
// These know no file: the run's judgements of its files (judgement.hpp), a file
// dropped on the program in Explorer and the browser page's core all judge a text,
// read through a text source, with them.

#include "block_reader.hpp"
#include "byte_io.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace rovlog {

// The reason given for a fix file that is not converted: no line of it, or of its
// first block (read_ahead_size, in KiB) when more follows, reads as a fix; with
// what a fix holds, or without where a line has no room for it (a dropped file's).
std::string no_fix_reason(bool in_first_block, bool with_fields = true);

// Whether any line of [begin, end) reads as a fix. At least line_block::padding
// readable bytes follow end, and they are NUL unless the text ends in a line feed.
bool any_line_reads_as_fix(const char* begin, const char* end);

// The layout of ROV logs on disk, which tells a log that may be replaced: 34
// comma-separated fields, the last one "ROV_LOG". It is the record writer's today,
// but its own rule: a change to the records written leaves the logs already on
// disk logs.
constexpr std::size_t logs_on_disk_field_count = 34;
constexpr char logs_on_disk_tag[] = "ROV_LOG";

// Whether text starts with a whole ROV log record: a first line, ended by a line
// feed (a carriage return before it allowed), of logs_on_disk_field_count
// comma-separated fields, the last one logs_on_disk_tag. That is the layout,
// whatever the values: a log written by another program counts as well, and so
// does a log cut short after its first line.
bool starts_with_rov_log_record(std::string_view text);

struct first_block {
  bool holds_fix; // a line of it reads as a fix
  bool empty;     // the input ended before any text
  bool full;      // it ended at read_ahead_size bytes, not at the input's end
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

// What the start of a file is, judged as a run judges its fix file and its log.
enum class first_bytes_kind {
  empty,           // no text
  rov_log,         // its first line is a whole ROV log record
  fixes,           // a line of its first block reads as a fix
  no_fix,          // no line of it reads as a fix
  no_fix_in_block, // no line of its first block reads as a fix, and more follows
};

// Judges the first bytes of a file (input_bytes_for_text(read_ahead_size) of them, or
// all the file has), read through a text source.
first_bytes_kind judge_first_bytes(std::string_view bytes);

} // namespace rovlog
