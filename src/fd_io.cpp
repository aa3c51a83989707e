#include "fd_io.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovlog {
namespace {

// Some systems refuse single transfers above INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

#ifdef _WIN32
long system_read(int fd, void* buf, std::size_t size) {
  return _read(fd, buf, static_cast<unsigned>(size));
}
long system_write(int fd, const void* buf, std::size_t size) {
  return _write(fd, buf, static_cast<unsigned>(size));
}

std::wstring widen(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(static_cast<std::size_t>(n - 1));
  return wide;
}

bool file_id(int fd, BY_HANDLE_FILE_INFORMATION& info) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

bool is_regular(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
}

bool is_nonempty_regular(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size > 0;
}
#else
long system_read(int fd, void* buf, std::size_t size) {
  return ::read(fd, buf, size);
}
long system_write(int fd, const void* buf, std::size_t size) {
  return ::write(fd, buf, size);
}

bool is_nonempty_regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}
#endif

open_result opened(int fd) {
  return fd < 0 ? open_result{-1, errno} : open_result{fd, 0};
}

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

#ifdef _WIN32

open_result open_input(const char* path) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {-1, EISDIR};
  return opened(_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

open_result open_output(const char* path) {
  const std::wstring wide = widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return {-1, EISDIR};
  return opened(
      _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE));
}

bool same_regular_file(int in, int out) {
  BY_HANDLE_FILE_INFORMATION a, b;
  return is_regular(in) && file_id(in, a) && file_id(out, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

int empty_if_regular(int fd) {
  if (!is_nonempty_regular(fd)) return 0;
  return _chsize_s(fd, 0);
}

int close_fd(int fd) {
  return _close(fd) == 0 ? 0 : errno;
}

void use_binary_stdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

#else

open_result open_input(const char* path) {
  const open_result r = opened(open(path, O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (r.fd >= 0 && fstat(r.fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(r.fd);
    return {-1, EISDIR};
  }
  return r;
}

open_result open_output(const char* path) {
  return opened(open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
}

bool same_regular_file(int in, int out) {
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

int close_fd(int fd) {
  return close(fd) == 0 ? 0 : errno;
}

void use_binary_stdio() {}

#endif

} // namespace rovlog
