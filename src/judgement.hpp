#pragma once

// The judgements that keep a user's slip from harming a file, all made here, before
// any file is emptied or created and again before a log is replaced:
//   - whether a text holds a fix: the run refuses an input in which no line of its
//     first block reads as a fix (a manual, a semicolon file, UTF-16 without a
//     byte-order mark would all become records at 0,0), and an output that holds
//     fixes (the arguments swapped, or a wildcard that filled both). A real ROV log
//     never holds a fix: its lines start with "NONE";
//   - whether a text is an ROV log, which alone may be replaced;
//   - whether the output is the input (the one same-file rule);
//   - whether a file is as it was judged, when the log is put in place.
// Every file is judged by its text, read through a text source; a file dropped on
// the program in Explorer is judged by the same code.

#include "block_reader.hpp"
#include "byte_io.hpp"
#include "fd_io.hpp"
#include "file_state.hpp"
#include "text_source.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace rovlog {

// The reasons given for an existing ROV log file that is not replaced.
constexpr const char holds_fixes_reason[] =
    "it holds fixes, not an ROV log (are the arguments swapped?)";
constexpr const char not_a_log_reason[] =
    "it exists and is not an ROV log; remove it first or name another file";
constexpr const char busy_reason[] = "another process holds a lock on it (another rovlog run "
                                     "writing it, or a program that locked it); try again when "
                                     "the lock is released";
constexpr const char same_file_reason[] = "it is the input file";
constexpr const char others_file_reason[] =
    "it belongs to another user, in a directory where only its owner may replace it";
constexpr const char changed_reason[] = "it changed while rovlog was reading it; run rovlog again";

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

// The same-file rule: whether the output, as looked at, is the input's regular file
// (the input itself, or another name of it). A path is held to it when judged; an
// inherited descriptor, which is not judged, when it is opened.
bool is_the_input(const file_state& input, const file_state& output);

// Whether a file is as it was judged: the same file, not written since.
bool unchanged(const file_state& now, const file_state& judged);

// Whether what the path names now is the file judged, unchanged, or still nothing
// (judged.error ENOENT).
bool still_judged(const char* path, const file_state& judged);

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

// What judging an output reads an existing file through: its descriptor, its text
// and the read-ahead block, which the run then uses for the fix file. Had before
// anything is opened (throws std::bad_alloc when it cannot be); it cannot be copied
// or moved, as each source reads the one before it.
struct judging_memory {
  judging_memory()
      : file(make_descriptor(-1)), text(make_text_source(fd_source(file))),
        ahead(make_read_ahead()) {}
  judging_memory(const judging_memory&) = delete;
  judging_memory& operator=(const judging_memory&) = delete;

  descriptor file;
  text_source text;
  read_ahead ahead;
};

// Looks at what an output path names now and judges it: "" when it may be written,
// else why not. `judged` becomes what it shows (error ENOENT: nothing there yet). An
// existing, non-empty regular file is judged by its text, under a shared lock so that
// no run writes it meanwhile: it may be replaced only when its first line is a whole
// ROV log record, is not the input, and could be written in place.
std::string judge_output(const char* path, const file_state& input, judging_memory& judge,
                         file_state& judged);

} // namespace rovlog
