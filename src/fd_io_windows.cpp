// fd_io's system calls on Windows, where UTF-8 paths are widened for the system.

#include "fd_io_windows.hpp"
#include "fd_io_system.hpp"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace rovlog {

// Turns a GetLastError value into an errno value, so that failed Win32 calls are reported the same
// way as failed runtime calls. The result is never 0: a code not listed becomes EIO. A sharing
// violation ends up as EACCES, like a plain denial, so open_path_to_write tests for it before
// calling this.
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

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminator is counted: the two UTF-8 bytes of "é" give n = 1. Empty text, text longer than
// INT_MAX and a failed conversion all give an empty string.
std::wstring widen(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

// With a length of -1 the terminator is converted and counted too, so the last resize drops it:
// "abc" gives n = 4 and is cut to 3.
std::string narrow(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(n - 1));
  return utf8;
}

namespace {

bool is_path_directory(const std::wstring& path) {
  // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so without the
  // first test a missing path would pass for a directory.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

namespace fd_system {

// Windows has no such files: the names mean the standard handles.
const bool has_fd_names = false;

long system_read(int fd, void* buf, std::size_t size) {
  // The cast loses nothing for fd_read, which caps a transfer at INT_MAX.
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
    // With no buffer the peek only asks for the count and leaves the bytes in the pipe. An empty
    // pipe whose writer is still there gives false, since a read would wait.
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) != 0) return available > 0;
    return GetLastError() == ERROR_BROKEN_PIPE; // a read gives the end of input
  }
  default: // a console, a device or what cannot be told
    return false;
  }
}

bool is_directory(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}

open_result open_path_to_read(const char* path) {
  const std::wstring wide = widen(path);
  if (is_path_directory(wide)) return {-1, EISDIR};
  return opened(_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
}

// Shared for reading only: no other writer, and no rename over the file, while it
// is written.
open_result open_path_to_write(const char* path, create_mode create, bool) {
  const std::wstring wide = widen(path);
  if (is_path_directory(wide)) return {-1, EISDIR};
  // None of the three dispositions truncates, so old contents last until empty_file is called.
  const DWORD disposition = create == create_mode::never      ? OPEN_EXISTING
                            : create == create_mode::only_new ? CREATE_NEW
                                                              : OPEN_ALWAYS;
  // Sleep's pauses last a scheduler tick (about 15 ms), so the tries are bounded by time.
  const ULONGLONG give_up = GetTickCount64() + 100;
  // Only a sharing violation is tried again. The deadline is looked at after a failed try, so
  // there is at least one; with pauses of about 15 ms, some seven fit into the 100 ms.
  for (;;) {
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      // On success the descriptor owns the handle, and closing it closes both. On failure the
      // handle is still ours and would leak.
      if (fd < 0) CloseHandle(handle);
      return fd < 0 ? open_result{-1, EMFILE} : open_result{fd, 0};
    }
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION) return {-1, errno_of(error)};
    if (GetTickCount64() >= give_up) return {-1, EWOULDBLOCK};
    Sleep(2);
  }
}

// Shared for deletion, so that another run may rename its log over this one while
// it is read.
open_result open_nonempty_regular(const char* path) {
  const std::wstring wide = widen(path);
  struct _stat64 st;
  // Looked up by name before opening, so that a device or pipe is not touched. Error 0 tells the
  // caller there is nothing to look at, which is no failure.
  if (wide.empty() || _wstat64(wide.c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG ||
      st.st_size == 0)
    return {-1, 0};
  // FILE_SHARE_WRITE is needed for this open to succeed while another run has the log open for
  // writing.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, errno_of(GetLastError())};
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return {-1, EMFILE};
  }
  if (!is_nonempty_regular_file(fd)) { // replaced in between
    _close(fd);
    return {-1, 0};
  }
  return {fd, 0};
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
  // _dup2 returns 0 on success, not the new descriptor, so callers may only test for a negative
  // result.
  return _dup2(from, to);
}

void ignore_file_size_signal() {}

void make_binary(int fd) {
  // In text mode the runtime would write each line feed as CR LF and take Ctrl-Z as the end of
  // input.
  _setmode(fd, _O_BINARY);
}

// True means that fd is a console and the text was dealt with, even when error is set; write_text
// then does not fall back to bytes. GetConsoleMode fails for files and pipes, which gives false
// and leaves error alone.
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
    // 40000 units go out as 16384, 16384 and 7232 when each call writes its whole chunk. A call
    // may write less, so p and left move by done, and a call that writes nothing counts as an
    // error, or the loop would not end.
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

} // namespace fd_system

bool is_nonempty_regular_file(int fd) {
  struct _stat64 st;
  return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && st.st_size > 0;
}

int empty_file(int fd) {
  if (!is_nonempty_regular_file(fd)) return 0;
  // _chsize_s returns the errno value itself, 0 on success.
  return _chsize_s(fd, 0);
}

int close_fd(int fd) {
  return _close(fd) == 0 ? 0 : errno;
}

bool is_terminal(int fd) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

int lock_for_writing(int) {
  return 0; // the share mode of open_output
}

held_file hold_against_writers(const char* path) {
  const std::wstring wide = widen(path);
  if (wide.empty()) return {};
  // Leaving out FILE_SHARE_WRITE makes this open the check: it fails with a sharing violation
  // while anyone has the file open for writing. The handle is closed at once, so success holds
  // nothing and looks the same as a missing file: fd -1, error 0.
  const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  return {-1, GetLastError() == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : 0};
}

} // namespace rovlog
