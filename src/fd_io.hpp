#pragma once
// File descriptors as the converter's byte sources and sinks; the program's standard
// descriptors readied, and the fix file and the ROV log file opened, on POSIX
// systems and on Windows.

#include "stream_io.hpp"

#include <cstddef>
#include <string_view>

namespace rovlog {

// A file descriptor as a byte source or sink. The system calls are replaceable so
// that tests can make reads fail and writes come out short or interrupted.
struct fd_stream {
  int fd;
  long (*sys_read)(int fd, void* buf, std::size_t size);
  long (*sys_write)(int fd, const void* buf, std::size_t size);
};

fd_stream make_fd_stream(int fd);

// Retries reads interrupted by a signal.
read_result fd_read(void* stream, char* buf, std::size_t size);

// Completes short writes and retries interrupted ones.
int fd_write_all(void* stream, const char* data, std::size_t size);

inline byte_source as_source(fd_stream& s) {
  return {&s, fd_read};
}
inline byte_sink as_sink(fd_stream& s) {
  return {&s, fd_write_all};
}

// The standard descriptors 0, 1 and 2 as the program found them.
struct standard_fds {
  bool closed[3] = {}; // closed at start, and now open on the null device
  int error = 0;       // errno value when the null device could not be opened
};

// Readies the process's standard I/O before anything else is opened. Each of the
// descriptors 0, 1 and 2 that is closed is opened on the null device, so that no
// file opened later takes one of those numbers and no diagnostic meant for standard
// error lands in a data file. SIGXFSZ is ignored, so that a write past the file size
// limit fails with EFBIG and is reported instead of killing the process. On Windows
// the three are made binary.
standard_fds prepare_io();

enum class open_failure { none, input, output };

// The fix file open for reading and the ROV log file for writing, or the one failure.
struct opened_files {
  int in = -1;
  int out = -1;
  open_failure failed = open_failure::none; // which path could not be opened
  const char* reason = nullptr;             // why, when one could not
};

// Opens the fix file, then the ROV log file, in binary mode; paths are UTF-8. The
// output is created, or emptied once known to be another file than the input; a
// directory is refused either way. The names of standard input as the fix file
// (/dev/stdin, /dev/fd/0, /proc/self/fd/0; on Windows /dev/stdin) and of standard
// output as the ROV log file (/dev/stdout, /dev/fd/1, /proc/self/fd/1; on Windows
// /dev/stdout) mean the inherited descriptors, used as they are: read or written at
// their current position, in append mode if they are, and never emptied. On failure
// nothing is left open.
opened_files open_files(const char* in_path, const char* out_path, const standard_fds& std_fds);

// Closes fd; returns 0 or an errno value.
int close_fd(int fd);

// Writes UTF-8 text to fd: as wide characters when fd is a Windows console, so that
// any character shows whatever the console's code page, else as bytes. Returns 0 or
// an errno value.
int write_text(int fd, std::string_view text);

} // namespace rovlog
