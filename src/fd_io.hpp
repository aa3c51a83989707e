#pragma once

#include "stream_io.hpp"

#include <cstddef>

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

// Opening and closing the two files, in binary mode, with errno values for errors.
// Paths are UTF-8.
struct open_result {
  int fd;    // -1 on failure
  int error; // errno value, 0 on success
};

// Opens the fix file for reading. A directory is refused with EISDIR.
open_result open_input(const char* path);

// Opens the ROV log file for writing, creating it if needed, without emptying it:
// it may turn out to be the input.
open_result open_output(const char* path);

// Whether in is a regular file and out the same file, by any name.
bool same_regular_file(int in, int out);

// Empties out if it is a regular file (devices and pipes are left alone); returns
// 0 or an errno value.
int empty_if_regular(int fd);

// Closes fd; returns 0 or an errno value.
int close_fd(int fd);

// Makes the standard streams binary where the platform translates line ends.
void use_binary_stdio();

} // namespace rovlog
