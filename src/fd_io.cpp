// Reads and writes on file descriptors, retried when interrupted and completed when
// short; the standard descriptors readied, the names of inherited descriptors looked
// up, and the two files opened with the checks that keep one from harming the other.
// On Windows, UTF-8 paths are widened for the system.

#include "fd_io.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovlog {
namespace {

// Some systems refuse single transfers above INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

struct open_result {
  int fd;    // -1 on failure
  int error; // errno value, 0 on success
};

// A writer that meets a lock tries again this many times, a pause apart: a check
// holds its lock for a moment, a writer for a whole run.
constexpr int lock_tries = 50;

open_result opened(int fd) {
  return fd < 0 ? open_result{-1, errno} : open_result{fd, 0};
}

#ifdef _WIN32

// Windows has no such files: the names mean the standard handles.
constexpr bool has_fd_names = false;

long system_read(int fd, void* buf, std::size_t size) {
  return _read(fd, buf, static_cast<unsigned>(size));
}
long system_write(int fd, const void* buf, std::size_t size) {
  return _write(fd, buf, static_cast<unsigned>(size));
}

bool system_ready(int fd) {
  if (fd < 0) return false;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return false;
  switch (GetFileType(handle)) {
  case FILE_TYPE_DISK:
    return true;
  case FILE_TYPE_PIPE: {
    DWORD available = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0) return available > 0;
    return GetLastError() == ERROR_BROKEN_PIPE; // a read gives the end of input
  }
  default: // a console, a device or what cannot be told
    return false;
  }
}

} // namespace

int errno_of(unsigned long error) {
  switch (error) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
    return ENOENT;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
    return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_WRITE_PROTECT:
    return EROFS;
  case ERROR_INVALID_NAME:
    return EINVAL;
  default:
    return EIO;
  }
}

std::wstring widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

namespace {

bool file_id(int fd, BY_HANDLE_FILE_INFORMATION& info) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

bool has_type(int fd, int type) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == type;
}

bool is_directory(int fd) {
  return has_type(fd, _S_IFDIR);
}

bool is_nonempty_regular(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size > 0;
}

bool is_path_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

open_result open_path_to_read(const char* path) {
  const std::wstring wide = widen(path);
  if (is_path_directory(wide)) return {-1, EISDIR};
  return opened(_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

void pause_briefly() {
  Sleep(2);
}

// Shared for reading only: no other writer, and no rename over the file, while it
// is written.
open_result open_path_to_write(const char* path, create_mode create) {
  const std::wstring wide = widen(path);
  if (is_path_directory(wide)) return {-1, EISDIR};
  const DWORD disposition = create == create_mode::never      ? OPEN_EXISTING
                            : create == create_mode::only_new ? CREATE_NEW
                                                              : OPEN_ALWAYS;
  // Sleep's pauses last a scheduler tick (about 15 ms), so the tries are bounded by time.
  const ULONGLONG give_up = GetTickCount64() + 100;
  for (;;) {
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) CloseHandle(handle);
      return fd < 0 ? open_result{-1, EMFILE} : open_result{fd, 0};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) return {-1, errno_of(error)};
    if (GetTickCount64() >= give_up) return {-1, EWOULDBLOCK};
    pause_briefly();
  }
}

// Shared for deletion, so that another run may rename its log over this one while
// it is read.
open_result open_nonempty_regular(const char* path) {
  const std::wstring wide = widen(path);
  struct _stat64 st;
  if (wide.empty() || _wstat64(wide.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG ||
      st.st_size == 0)
    return {-1, 0};
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, errno_of(GetLastError())};
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return {-1, EMFILE};
  }
  if (!is_nonempty_regular(fd)) { // replaced in between
    _close(fd);
    return {-1, 0};
  }
  return {fd, 0};
}

bool same_regular(int in, int out) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return has_type(in, _S_IFREG) && file_id(in, a) && file_id(out, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

int empty_if_regular(int fd) {
  if (!is_nonempty_regular(fd)) return 0;
  return _chsize_s(fd, 0);
}

// A standard descriptor without a handle (a program started without a console)
// reads as -2.
bool is_open(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  return handle != -1 && handle != -2;
}

int open_null() {
  return _wopen(L"NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
}

int move_fd(int from, int to) {
  return _dup2(from, to);
}

void ignore_file_size_signal() {}

void make_binary(int fd) {
  _setmode(fd, _O_BINARY);
}

// Writes to a console as wide characters, which it shows whatever its code page.
// Returns false when fd is not a console.
bool write_console(int fd, std::string_view text, int& error) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) return false;
  const std::wstring wide = widen(text);
  const wchar_t* p = wide.data();
  std::size_t left = wide.size();
  error = 0;
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk = left > 16384 ? 16384 : static_cast<DWORD>(left);
    if (WriteConsoleW(handle, p, chunk, &done, nullptr) == 0 || done == 0) {
      error = EIO;
      break;
    }
    p += done;
    left -= done;
  }
  return true;
}

#else

constexpr bool has_fd_names = true;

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

void pause_briefly() {
  timespec pause{0, 2'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool is_nonempty_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

open_result open_path_to_read(const char* path) {
  const open_result r = opened(open(path, O_RDONLY | O_CLOEXEC));
  if (r.fd >= 0 && is_directory(r.fd)) {
    close(r.fd);
    return {-1, EISDIR};
  }
  return r;
}

open_result open_path_to_write(const char* path, create_mode create) {
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (create != create_mode::never) flags |= O_CREAT;
  if (create == create_mode::only_new) flags |= O_EXCL;
  const open_result r = opened(open(path, flags, 0666));
  if (r.fd >= 0 && is_directory(r.fd)) { // not opened for writing, but to be sure
    close(r.fd);
    return {-1, EISDIR};
  }
  return r;
}

// Looked at by name first: opening a device can have effects of its own (a tape
// rewinds when closed), and opening a FIFO waits for a writer.
open_result open_nonempty_regular(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {-1, 0};
  const open_result r = opened(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (r.fd >= 0 && !is_nonempty_regular(r.fd)) { // replaced in between
    close(r.fd);
    return {-1, 0};
  }
  return r;
}

bool same_regular(int in, int out) {
  struct stat a, b;
  return fstat(in, &a) == 0 && fstat(out, &b) == 0 && S_ISREG(a.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

int empty_if_regular(int fd) {
  // Not when already empty: on ext4 a truncation makes the close write the new
  // contents to disk at once (a guard for files replaced by truncation), which a new
  // file does not need.
  if (!is_nonempty_regular(fd)) return 0;
  return ftruncate(fd, 0) == 0 ? 0 : errno;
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

#endif

} // namespace

fd_stream make_fd_stream(int fd) {
  return {fd, system_read, system_write};
}

read_result fd_read(void* stream, char* buf, std::size_t size) {
  auto* s = static_cast<fd_stream*>(stream);
  if (size > max_transfer) size = max_transfer;
  for (;;) {
    const long n = s->sys_read(s->fd, buf, size);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
  }
}

bool fd_ready(void* stream) {
  return system_ready(static_cast<fd_stream*>(stream)->fd);
}

int fd_write_all(void* stream, const char* data, std::size_t size) {
  auto* s = static_cast<fd_stream*>(stream);
  while (size > 0) {
    const long n = s->sys_write(s->fd, data, size > max_transfer ? max_transfer : size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return EIO; // no progress and no reason: do not spin
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

standard_fds prepare_io() {
  standard_fds std_fds;
  for (int fd = 0; fd < 3; ++fd) {
    if (!is_open(fd)) {
      // Normally the lowest free number, fd itself.
      const int null_fd = open_null();
      if (null_fd < 0 || (null_fd != fd && move_fd(null_fd, fd) < 0)) {
        std_fds.error = errno;
        return std_fds;
      }
      if (null_fd != fd) close_fd(null_fd);
      std_fds.closed[fd] = true;
    }
    make_binary(fd);
  }
  ignore_file_size_signal();
  return std_fds;
}

int close_fd(int fd) {
#ifdef _WIN32
  return _close(fd) == 0 ? 0 : errno;
#else
  return close(fd) == 0 ? 0 : errno;
#endif
}

bool is_terminal(int fd) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
  return isatty(fd) == 1;
#endif
}

int write_text(int fd, std::string_view text) {
  int error = 0;
  if (write_console(fd, text, error)) return error;
  fd_stream s = make_fd_stream(fd);
  return fd_write_all(&s, text.data(), text.size());
}

namespace {

constexpr const char* std_names[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};

// N of "/dev/fd/N" or "/proc/self/fd/N": decimal digits without a sign or a leading
// zero, as the system reads them; -1 when the path is not such a name.
int fd_number(const char* path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0) continue;
    const char* p = path + n;
    if (*p == '\0' || (*p == '0' && p[1] != '\0')) return -1;
    int fd = 0;
    for (; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') return -1;
      const int digit = *p - '0';
      if (fd > (INT_MAX - digit) / 10) return -1;
      fd = fd * 10 + digit;
    }
    return fd;
  }
  return -1;
}

int descriptor_named(const char* path) {
  for (int fd = 0; fd < 3; ++fd)
    if (std::strcmp(path, std_names[fd]) == 0) return fd;
  return has_fd_names ? fd_number(path) : -1;
}

opened_file failure(int error) {
  return {-1, std::strerror(error), error};
}

} // namespace

named_path name_path(const char* path, const standard_fds& std_fds) {
  named_path named{path};
  named.fd = descriptor_named(path);
  if (named.fd >= 0) named.closed = named.fd < 3 ? std_fds.closed[named.fd] : !is_open(named.fd);
  return named;
}

opened_file open_input(const named_path& in) {
  if (in.closed) return failure(EBADF);
  if (in.fd >= 0) return is_directory(in.fd) ? failure(EISDIR) : opened_file{in.fd, nullptr};
  const open_result r = open_path_to_read(in.path);
  if (r.fd < 0) return failure(r.error);
  return {r.fd, nullptr};
}

opened_file open_existing_output(const char* path) {
  const open_result r = open_nonempty_regular(path);
  if (r.fd < 0) return r.error != 0 ? failure(r.error) : opened_file{};
  return {r.fd, nullptr};
}

opened_file open_output(const named_path& out, int in, create_mode create) {
  if (out.closed) return failure(EBADF);
  if (out.fd == in) return {-1, same_file_reason};
  int fd = out.fd;
  if (fd < 0) {
    const open_result r = open_path_to_write(out.path, create);
    if (r.fd < 0) return failure(r.error);
    fd = r.fd;
  }
  if (same_regular(in, fd)) {
    if (out.fd < 0) close_fd(fd);
    return {-1, same_file_reason};
  }
  return {fd, nullptr};
}

int empty_file(int fd) {
  return empty_if_regular(fd);
}

bool is_nonempty_regular_file(int fd) {
  return is_nonempty_regular(fd);
}

#ifdef _WIN32

int lock_for_writing(int) {
  return 0; // the share mode of open_output
}

held_file hold_against_writers(const char* path) {
  const std::wstring wide = widen(path);
  if (wide.empty()) return {};
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  return {-1, GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : 0};
}

#else

int lock_for_writing(int fd) {
  for (int i = 0;; ++i) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0; // a file system without locks
    if (i == lock_tries) return EWOULDBLOCK;
    pause_briefly();
  }
}

held_file hold_against_writers(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  for (;;) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) return {fd, 0};
    if (errno != EINTR) break;
  }
  const int error = errno;
  close(fd);
  return {-1, error == EWOULDBLOCK ? EWOULDBLOCK : 0};
}

#endif

} // namespace rovlog
