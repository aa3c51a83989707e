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

} // namespace rovlog
