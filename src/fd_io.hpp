#pragma once
// File descriptors as the converter's byte sources and sinks; the program's standard
// descriptors readied, and the fix file and the ROV log file opened, on POSIX
// systems and on Windows.

#include "byte_io.hpp"

#include <cstddef>
#include <string_view>

namespace rovlog {

// A file descriptor as a byte source or sink. The system calls are replaceable so
// that tests can make reads fail and writes come out short or interrupted.
struct descriptor {
  int fd;
  long (*sys_read)(int fd, void* buf, std::size_t size);
  long (*sys_write)(int fd, const void* buf, std::size_t size);
};

descriptor make_descriptor(int fd);

// Retries reads interrupted by a signal.
read_result fd_read(void* stream, char* buf, std::size_t size);

// Completes short writes and retries interrupted ones.
int fd_write_all(void* stream, const char* data, std::size_t size);

// Whether a read now would return without waiting, asked without reading and
// without changing the descriptor's mode, which other processes may share. On POSIX
// systems the descriptor is polled: bytes are there, the writers of a pipe have all
// closed it, or the read would fail. On Windows a pipe answers with the bytes it
// holds, or its writer's end closed, and a file always; anything else, a console
// among them, may wait. A read may still wait when another process that reads the
// same descriptor takes the bytes first.
bool fd_ready(void* stream);

inline byte_source fd_source(descriptor& s) {
  return {&s, fd_read, fd_ready};
}
inline byte_sink fd_sink(descriptor& s) {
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

// A path of the command line. The names of the descriptors the program was started
// with (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N; on Windows
// the first three) mean those descriptors, used as they are: read or written at their
// position, in append mode if they are, and never emptied, exactly as a shell
// redirection would. They are looked up before anything is opened, so that such a
// name never means a descriptor the program opened itself.
struct named_path {
  const char* path;
  int fd = -1;         // the inherited descriptor it names, or -1 for a file's name
  bool closed = false; // it names a descriptor that was closed at start
};

named_path name_path(const char* path, const standard_fds& std_fds);

// A descriptor opened, or why not: an errno text or the program's own reason.
struct opened_file {
  int fd = -1;
  const char* reason = nullptr;
  int error = 0; // the errno value behind reason, if any
};

// Opens the fix file for reading, in binary mode; a directory is refused.
opened_file open_input(const named_path& in);

// Opens the file that a ROV log file path names for reading, when it names an
// existing, non-empty regular file, so that its contents can be looked at before
// they are replaced. Opens nothing else: a device or a pipe is not touched. fd is -1
// with no reason when path names no such file, and with one when it cannot be read.
opened_file open_existing_output(const char* path);

// Whether opening a path for writing may create a file: never (it must exist), only
// a new one (it must not), or either.
enum class create_mode { never, only_new, allowed };

// Opens the ROV log file for writing, in binary mode, at its start and without
// emptying it, so that whoever opens it can check it first (it may be the input under
// another name); a directory is refused. An inherited descriptor's name gives that
// descriptor. A path judged to name a regular file (or none) is opened without
// waiting (POSIX systems: O_NONBLOCK, cleared once open), so that a FIFO put there
// since fails with ENXIO, or opens at once, instead of waiting for a reader; the
// caller checks what it opened. On failure nothing is left open.
opened_file open_output(const named_path& out, create_mode create, bool judged_file);

// A log written in place is written by one run at a time. A writer holds exclusive
// locks on it for the whole run; a run that would replace it checks, with a shared
// lock held through the rename, that no writer holds it. A check lasts a moment, so
// a writer that meets a lock tries again for up to a tenth of a second before it
// gives up. Where the file system has no locks, nothing is locked and nothing
// refused.
//
// On Linux a writer takes both an flock(2) lock and an open file description's
// write lock (F_OFD_SETLK), and a run that would replace the log takes only an open
// file description's read lock, which meets nothing but write locks: a write lock
// needs the file open for writing, so that a user who may only read the log can
// stop no replacement (though any lock a reader takes, flock(2) or a read lock,
// still stops a run in place). Other POSIX systems use flock(2) alone. On Windows
// the file is opened for writing with a share mode that denies other writers, and
// open_output fails with EWOULDBLOCK while another has it open for writing.

// Takes the writer's locks of fd, open for writing: 0, or EWOULDBLOCK when
// another process holds a lock on the file.
int lock_for_writing(int fd);

// Opens the regular file at path and takes a shared lock on it, which no writer
// can take while it is held: fd >= 0 holds it until closed; fd -1 with error
// EWOULDBLOCK when a writer holds the file, with error 0 when there is nothing to
// hold (no regular file, no locks, or on Windows, where the check is a moment's
// and a rename over a file open for writing fails by itself).
struct held_file {
  int fd = -1;
  int error = 0;
};
held_file hold_against_writers(const char* path);

// Empties fd when it is a non-empty regular file; returns 0 or an errno value.
int empty_file(int fd);

// Whether fd is open on a regular file with a size, whose reads never wait for more
// input. The pseudo-files of /proc and /sys, some of which do wait, show a size of 0.
bool is_nonempty_regular_file(int fd);

// Closes fd; returns 0 or an errno value.
int close_fd(int fd);

// Whether fd is a terminal (on Windows a console), where a person reads what is
// written.
bool is_terminal(int fd);

// Writes UTF-8 text to fd: as wide characters when fd is a Windows console, so that
// any character shows whatever the console's code page, else as bytes. Returns 0 or
// an errno value.
int write_text(int fd, std::string_view text);

} // namespace rovlog
