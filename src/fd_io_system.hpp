#pragma once
// What each system supplies to fd_io.cpp, defined in fd_io_posix.cpp or
// fd_io_windows.cpp; for the fd_io files only.

#include "fd_io.hpp"

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace rovlog::fd_system {

struct open_result {
  int fd;    // -1 on failure
  int error; // errno value, 0 on success
};

inline open_result opened(int fd) {
  return fd < 0 ? open_result{-1, errno} : open_result{fd, 0};
}

// Whether the system has names for any descriptor (/dev/fd/N), or only for the
// standard three.
extern const bool has_fd_names;

long system_read(int fd, void* buf, std::size_t size);
long system_write(int fd, const void* buf, std::size_t size);
bool system_ready(int fd);

bool is_open(int fd);
bool is_directory(int fd);

open_result open_path_to_read(const char* path);
open_result open_path_to_write(const char* path, create_mode create, bool without_waiting);
// fd -1 with error 0 when path names no non-empty regular file.
open_result open_nonempty_regular(const char* path);

int open_null();
int move_fd(int from, int to);
void ignore_file_size_signal();
void make_binary(int fd);

// Writes to a console as wide characters, which it shows whatever its code page.
// Returns false when fd is not a console.
bool write_console(int fd, std::string_view text, int& error);

} // namespace rovlog::fd_system
