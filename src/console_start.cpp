#include "console_start.hpp"

#include "judgement.hpp"
#include "printable.hpp"

#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "fd_io.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <windows.h>
#endif

namespace rovlog {

namespace {

// Where the file name starts: after the last separator, either kind, as Windows
// takes both.
std::size_t name_start(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

std::string_view file_name(std::string_view path) {
  return path.substr(name_start(path));
}

std::string records_text(long long n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

constexpr char close_note[] = "Press any key to close this window; it closes by itself after a "
                              "minute.\n";

} // namespace

std::string dropped_log_path(std::string_view fix_path) {
  const std::size_t start = name_start(fix_path);
  // A name's leading dot starts no extension.
  const std::size_t dot = fix_path.rfind('.');
  const std::size_t end = dot != std::string_view::npos && dot > start ? dot : fix_path.size();
  return std::string(fix_path.substr(0, end)) + ".rov.log";
}

bool is_drop(std::span<const char* const> paths, const console_start_io& io) {
  if (paths.empty()) return false;
  for (const char* path : paths) {
    const path_kind kind = io.kind(path);
    if (kind != path_kind::file && kind != path_kind::folder) return false;
  }
  return true;
}

std::string double_click_text(std::string_view program) {
  const std::string exe = program.empty() ? std::string("rovlog.exe") : std::string(program);
  const std::string folder = program.empty() ? std::string("the folder of rovlog.exe")
                                             : std::string(program.substr(0, name_start(program)));
  return "rovlog converts position-fix files into ROV log files.\n"
         "\n"
         "It is a command-line program: opened with a double-click, it only shows this\n"
         "note. There are two ways to use it:\n"
         "\n"
         "  - Drop one or more fix files on rovlog.exe in Explorer. Each NAME.txt is\n"
         "    converted into NAME.rov.log in the same folder, and a window like this one\n"
         "    says how each went.\n"
         "\n"
         "  - Open a command prompt in the folder of your fix files (click Explorer's\n"
         "    address bar, type cmd and press Enter), then type, for example:\n"
         "      \"" +
         exe +
         "\" dive.txt dive.rov.log\n"
         "\n"
         "The manual is rovlog.html, and README.txt shows the first steps; both are in\n" +
         folder + "\n\n" + close_note;
}

namespace {

// Why a dropped file is not to be converted into its log out, or "" when its run is
// to convert it. taken holds the logs of the dropped files converted so far, each
// with its file; start is room for the bytes of the file's first block.
std::string why_not_converted(const char* path, const std::string& out,
                              std::span<const char* const> dropped,
                              const std::vector<std::pair<std::string, const char*>>& taken,
                              const console_start_io& io, std::string& start) {
  if (io.kind(path) == path_kind::folder) return "it is a folder";
  std::string why;
  const long n = io.read_start(path, start.data(), start.size(), why);
  if (n < 0) return "unable to read it: " + why;
  if (n == 0) return "it is empty";
  switch (judge_start({start.data(), static_cast<std::size_t>(n)})) {
  case start_kind::rov_log:
    return "it is an ROV log already";
  case start_kind::empty: // a byte-order mark alone
  case start_kind::no_fix:
    return "no line of it reads as a fix";
  case start_kind::no_fix_in_block:
    return "no line of its first 128 KiB reads as a fix";
  case start_kind::fixes:
    break;
  }
  const std::string log = printable(file_name(out));
  for (const char* other : dropped)
    if (io.same_file(out.c_str(), other)) return "its log " + log + " is one of the dropped files";
  for (const auto& [taken_log, file] : taken)
    if (io.same_file(out.c_str(), taken_log.c_str()))
      return printable(file_name(file)) + " was converted into " + log;
  return {};
}

} // namespace

int convert_dropped(std::span<const char* const> paths, const console_start_io& io, int wait_ms) {
  std::vector<std::pair<std::string, const char*>> taken;
  std::string start(2 * first_block_size + 4, '\0'); // first_block_size of any text
  for (const char* path : paths) {
    const std::string name = printable(file_name(path));
    const std::string out = dropped_log_path(path);
    const std::string why = why_not_converted(path, out, paths, taken, io, start);
    if (!why.empty()) {
      std::string line = name;
      line += ": not converted: ";
      line += why;
      io.say(line + '\n');
      continue;
    }
    // A file that its run does not convert has the run's own diagnostic as its line.
    line_counts counts;
    if (io.convert(path, out.c_str(), counts) != 0) continue;
    taken.emplace_back(out, path);
    const long long records = io.count_records(out.c_str());
    std::string line = name + ": converted into " + printable(file_name(out));
    if (records >= 0) line += ", " + records_text(records);
    if (counts.partial > 0) line += "; " + no_whole_fix_text(counts) + ".";
    io.say(line + "\n");
  }
  const std::size_t converted = taken.size();
  const std::string files = paths.size() == 1 ? " file" : " files";
  if (converted == paths.size())
    io.say("\n" + std::to_string(converted) + " of " + std::to_string(paths.size()) + files +
           " converted.\n");
  else
    io.say("\n" + std::to_string(converted) + " of " + std::to_string(paths.size()) + files +
           " converted: the message above says why the rest were not.\n");
  io.say(close_note);
  io.wait_key(wait_ms);
  return converted == paths.size() ? 0 : 1;
}

#ifdef _WIN32

namespace {

std::wstring wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), n);
  w.resize(static_cast<std::size_t>(n - 1));
  return w;
}

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<std::size_t>(n - 1));
  return s;
}

// A regular file opened for reading, shared with every other use; a directory or a
// device is none.
HANDLE open_file(const char* path) {
  const std::wstring w = wide(path);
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
  const std::wstring w = wide(path);
  if (w.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

path_kind kind(const char* path) {
  HANDLE h = open_any(path);
  if (h == INVALID_HANDLE_VALUE) {
    // A file that cannot be opened at all may still be there, to be said unreadable.
    const std::wstring w = wide(path);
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
  const std::wstring w = wide(path);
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
    for (DWORD i = 0; i < n; ++i) lines += buf[i] == '\n';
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
  return utf8(buf.data());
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

std::optional<int> run_console_start(std::span<const char* const> args,
                                     int (*convert)(const char* in_path, const char* out_path,
                                                    line_counts& counts)) {
  const console_start_io io{convert, kind, read_start, same_file, count_records, say, wait_key};
  if (args.empty()) {
    say(double_click_text(program_path()));
    wait_key(wait_ms());
    return 0;
  }
  if (!is_drop(args, io)) return std::nullopt;
  return convert_dropped(args, io, wait_ms());
}

#endif

} // namespace rovlog
