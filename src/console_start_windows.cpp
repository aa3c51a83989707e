// The start from Explorer on Windows: the console's own files and keys.

#include "console_start.hpp"

#include "fd_io.hpp"
#include "fd_io_windows.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace rovlog {

namespace {

// A regular file opened for reading, shared with every other use; a directory or a
// device is none.
HANDLE open_file(const char* path) {
  const std::wstring w = widen(path);
  if (w.empty()) return INVALID_HANDLE_VALUE;
  HANDLE h =
      CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

long read_start(const char* path, char* buf, std::size_t size, std::string& why) {
  HANDLE h = open_file(path);
  if (h == INVALID_HANDLE_VALUE) {
    why = std::strerror(errno_of(GetLastError()));
    return -1;
  }
  std::size_t got = 0;
  while (got < size) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1 << 20));
    if (!ReadFile(h, buf + got, want, &n, nullptr)) {
      why = std::strerror(errno_of(GetLastError()));
      CloseHandle(h);
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  CloseHandle(h);
  return static_cast<long>(got);
}

// A handle on what path names, a folder too, that neither reads nor writes it and
// lets any other use go on.
HANDLE open_any(const char* path) {
  const std::wstring w = widen(path);
  if (w.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

path_kind kind(const char* path) {
  HANDLE h = open_any(path);
  if (h == INVALID_HANDLE_VALUE) {
    // A file that cannot be opened at all may still be there, to be said unreadable.
    const std::wstring w = widen(path);
    const DWORD attributes = w.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return path_kind::none;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? path_kind::folder : path_kind::file;
  }
  path_kind got = path_kind::other;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info))
    got = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? path_kind::folder : path_kind::file;
  CloseHandle(h);
  return got;
}

// The volume and index of the file at path, which no other file shares; nothing when
// it names no file that can be asked.
std::optional<std::pair<DWORD, ULONGLONG>> file_id(const char* path) {
  HANDLE h = open_any(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!known) return std::nullopt;
  return std::pair{info.dwVolumeSerialNumber,
                   ULONGLONG{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

std::wstring full_path(const char* path) {
  const std::wstring w = widen(path);
  if (w.empty()) return {};
  const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return w;
  full.resize(got);
  return full;
}

bool same_file(const char* a, const char* b) {
  const auto id_a = file_id(a), id_b = file_id(b);
  if (id_a && id_b) return *id_a == *id_b;
  // Windows compares names without regard to case.
  const std::wstring full_a = full_path(a), full_b = full_path(b);
  return !full_a.empty() &&
         CompareStringOrdinal(full_a.data(), static_cast<int>(full_a.size()), full_b.data(),
                              static_cast<int>(full_b.size()), TRUE) == CSTR_EQUAL;
}

long long count_records(const char* path) {
  HANDLE h = open_file(path);
  if (h == INVALID_HANDLE_VALUE) return -1;
  std::vector<char> buf(std::size_t{1} << 16);
  long long lines = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      lines = -1;
      break;
    }
    if (n == 0) break;
    lines += std::count(buf.data(), buf.data() + n, '\n');
  }
  CloseHandle(h);
  return lines;
}

void say(std::string_view text) {
  write_text(1, text); // a window that cannot be written to has nothing to show
}

// Waits for a key to be pressed (not released: the key that started a run from a
// prompt is no answer), or for ms milliseconds.
void wait_key(int ms) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return;
    if (WaitForSingleObject(in, static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return;
    INPUT_RECORD event;
    DWORD n = 0;
    if (!ReadConsoleInputW(in, &event, 1, &n)) return;
    if (n == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
  }
}

std::string program_path() {
  std::vector<wchar_t> buf(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  return narrow(buf.data());
}

// The tests shorten the wait, so that its end by itself can be seen in seconds; a
// released program always waits a minute.
int wait_ms() {
#ifdef ROVLOG_TEST_SEAMS
  if (const char* ms = std::getenv("ROVLOG_KEY_WAIT_MS")) return std::atoi(ms);
#endif
  return key_wait_ms;
}

} // namespace

bool started_in_own_console() {
  DWORD processes[2];
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
         GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

std::optional<int> run_console_start(std::span<const char* const> args, run_one convert) {
  const console_start_io io{convert, kind, read_start, same_file, count_records, say, wait_key};
  if (args.empty()) {
    say(double_click_text(program_path()));
    wait_key(wait_ms());
    return 0;
  }
  if (!is_drop(args, io)) return std::nullopt;
  return convert_dropped(args, io, wait_ms());
}

} // namespace rovlog
