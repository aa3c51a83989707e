// fd_io's system calls on POSIX systems.

#include "fd_io_system.hpp"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovlog {
namespace fd_system {

const bool has_fd_names = true;

long system_read(int fd, void* buf, std::size_t size) {
  return ::read(fd, buf, size);
}
long system_write(int fd, const void* buf, std::size_t size) {
  return ::write(fd, buf, size);
}

// POLLIN, POLLHUP (no writer left), POLLERR and POLLNVAL all mean that a read
// returns at once.
bool system_ready(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, 0);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

bool is_directory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A directory opened is refused.
open_result refuse_directory(open_result r) {
  if (r.fd >= 0 && is_directory(r.fd)) {
    close(r.fd);
    return {-1, EISDIR};
  }
  return r;
}

} // namespace

open_result open_path_to_read(const char* path) {
  return refuse_directory(opened(open(path, O_RDONLY | O_CLOEXEC)));
}

open_result open_path_to_write(const char* path, create_mode create, bool without_waiting) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (create != create_mode::never) flags |= O_CREAT;
  if (create == create_mode::only_new) flags |= O_EXCL;
  if (without_waiting) flags |= O_NONBLOCK;
  // A directory is not opened for writing, but to be sure.
  const open_result r = refuse_directory(opened(open(path, flags, 0666)));
  // Writes then wait as they always do: a regular file's never do, and what else
  // was opened the caller refuses.
  if (r.fd >= 0 && without_waiting) fcntl(r.fd, F_SETFL, fcntl(r.fd, F_GETFL) & ~O_NONBLOCK);
  return r;
}

// Looked at by name first: opening a device can have effects of its own (a tape
// rewinds when closed), and opening a FIFO waits for a writer.
open_result open_nonempty_regular(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {-1, 0};
  const open_result r = opened(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (r.fd >= 0 && !is_nonempty_regular_file(r.fd)) { // replaced in between
    close(r.fd);
    return {-1, 0};
  }
  return r;
}

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

int open_null() {
  return open("/dev/null", O_RDWR);
}

int move_fd(int from, int to) {
  return dup2(from, to);
}

void ignore_file_size_signal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void make_binary(int) {}

bool write_console(int, std::string_view, int&) {
  return false;
}

} // namespace fd_system

namespace {

// A writer that meets a lock tries again this many times, a pause apart: a check
// holds its lock for a moment, a writer for a whole run.
constexpr int lock_tries = 50;

void pause_briefly() {
  timespec pause{0, 2'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

} // namespace

bool is_nonempty_regular_file(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

int empty_file(int fd) {
  // Not when already empty: on ext4 a truncation makes the close write the new
  // contents to disk at once (a guard for files replaced by truncation), which a new
  // file does not need.
  if (!is_nonempty_regular_file(fd)) return 0;
  return ftruncate(fd, 0) == 0 ? 0 : errno;
}

int close_fd(int fd) {
  return close(fd) == 0 ? 0 : errno;
}

bool is_terminal(int fd) {
  return isatty(fd) == 1;
}

namespace {

// One lock of fd's, not waiting for it: EWOULDBLOCK when another holds a lock that
// stands in its way, else 0: when taken, and on any other error (a file system
// without such locks, a kernel short of them), when nothing is locked and nothing
// refused.
enum class lock_kind { exclusive, shared };

int take_flock(int fd, lock_kind kind) {
  const int op = (kind == lock_kind::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (flock(fd, op) == 0) return 0;
    if (errno != EINTR) return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
  }
}

#ifdef F_OFD_SETLK
// An open file description's lock on the whole file: a write lock needs fd open for
// writing, a read lock for reading, and a read lock meets only write locks. EINVAL
// from a kernel without them (before Linux 3.15).
int take_ofd_lock(int fd, lock_kind kind) {
  struct flock lock = {};
  lock.l_type = kind == lock_kind::exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINVAL) return EINVAL;
    if (errno != EINTR) return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : 0;
  }
}

// A writer takes both kinds, so that a check of either meets it; a check takes the
// open file description's read lock alone, which only a writer can stand in the way
// of, or, without such locks, flock(2)'s shared lock as other systems do.
int take_writer_locks(int fd) {
  if (const int error = take_flock(fd, lock_kind::exclusive); error != 0) return error;
  const int error = take_ofd_lock(fd, lock_kind::exclusive);
  if (error == EINVAL) return 0;
  if (error != 0) flock(fd, LOCK_UN);
  return error;
}
int take_check_lock(int fd) {
  const int error = take_ofd_lock(fd, lock_kind::shared);
  return error == EINVAL ? take_flock(fd, lock_kind::shared) : error;
}
#else
int take_writer_locks(int fd) {
  return take_flock(fd, lock_kind::exclusive);
}
int take_check_lock(int fd) {
  return take_flock(fd, lock_kind::shared);
}
#endif

} // namespace

int lock_for_writing(int fd) {
  for (int i = 0;; ++i) {
    const int error = take_writer_locks(fd);
    if (error == 0) return 0;
    if (i == lock_tries) return error;
    pause_briefly();
  }
}

held_file hold_against_writers(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  const int error = take_check_lock(fd);
  if (error == 0) return {fd, 0};
  close(fd);
  return {-1, error};
}

} // namespace rovlog
