#pragma once

// The judgements that keep a user's slip from harming a file, made before any file
// is emptied or created and again before a log is replaced: what a file's text says
// (text_judgement.hpp), whether the output is the input (the one same-file rule),
// and whether a file is as it was judged, when the log is put in place.

#include "fd_io.hpp"
#include "file_state.hpp"
#include "text_judgement.hpp"
#include "text_source.hpp"

#include <string>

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

// The same-file rule: whether the output, as looked at, is the input's regular file
// (the input itself, or another name of it). A path is held to it when judged; an
// inherited descriptor, which is not judged, when it is opened.
bool is_the_input(const file_state& input, const file_state& output);

// Whether a file is as it was judged: the same file, not written since.
bool unchanged(const file_state& now, const file_state& judged);

// Whether what the path names now is the file judged, unchanged, or still nothing
// (judged.error ENOENT).
bool still_judged(const char* path, const file_state& judged);

// A file's descriptor, set where the file is opened, and its text read through it.
// Had before anything is opened (throws std::bad_alloc when it cannot be); it cannot
// be copied or moved, as each source reads the one before it.
struct file_text {
  file_text() : file(make_descriptor(-1)), text(make_text_source(fd_source(file))) {}
  file_text(const file_text&) = delete;
  file_text& operator=(const file_text&) = delete;

  descriptor file;
  text_source text;
};

// What judging an output reads an existing file through, and the read-ahead block,
// which the run then uses for the fix file.
struct judging_memory {
  file_text existing;
  read_ahead ahead = make_read_ahead();
};

// Looks at what an output path names now and judges it: "" when it may be written,
// else why not. `judged` becomes what it shows (error ENOENT: nothing there yet). An
// existing, non-empty regular file is judged by its text, under a shared lock so that
// no run writes it meanwhile: it may be replaced only when its first line is a whole
// ROV log record, is not the input, and could be written in place.
std::string judge_output(const char* path, const file_state& input, judging_memory& judge,
                         file_state& judged);

} // namespace rovlog
