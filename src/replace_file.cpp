// A new file beside the one it replaces, renamed over it when whole; see the header.
//
// The signal handlers are the one piece of process-wide state: a handler gets no
// argument but the signal, so the name of the file to remove waits in new_file_name,
// which points into a string of its own that no move of a new_file disturbs.

#include "replace_file.hpp"

#include "fd_io.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovlog {
namespace {

// Six characters for a name that no other run picks: a run's own numbers mixed
// (splitmix64), tried again with the next number when the name is taken.
std::string random_suffix(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'a');
  for (char& c : s) {
    c = digits[z % 36];
    z /= 36;
  }
  return s;
}

std::uint64_t run_seed() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
#ifdef _WIN32
  const std::uint64_t pid = GetCurrentProcessId();
#else
  const auto pid = static_cast<std::uint64_t>(getpid());
#endif
  return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(wall) << 17) ^ (pid << 40) ^
         reinterpret_cast<std::uintptr_t>(&now);
}

constexpr int name_tries = 100;

#ifdef _WIN32

std::atomic<const wchar_t*> new_file_name{nullptr};
std::wstring new_file_wide; // the name new_file_name points into

BOOL WINAPI on_console_event(DWORD) {
  if (const wchar_t* name = new_file_name.load()) DeleteFileW(name);
  return FALSE; // on to the default handler, which ends the process
}

void fill_identity(HANDLE handle, file_state& s) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return;
  s.links = info.nNumberOfLinks;
  s.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  s.id = {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

file_state state_of(const struct _stat64& st) {
  file_state s;
  s.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  s.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.links = 1;
  return s;
}

#else

std::atomic<const char*> new_file_name{nullptr};
std::string new_file_narrow; // the name new_file_name points into

extern "C" void remove_and_end(int sig) {
  const int saved = errno;
  if (const char* name = new_file_name.load()) unlink(name);
  // SA_RESETHAND put the default action back: raised again, the signal ends the
  // process as it would have, once this handler returns.
  raise(sig);
  errno = saved;
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

void handle_ending_signals() {
  for (const int sig : ending_signals) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction act = {};
    act.sa_handler = remove_and_end;
    act.sa_flags = static_cast<int>(SA_RESETHAND); // an unsigned constant in glibc
    sigemptyset(&act.sa_mask);                     // the others wait while the new file is removed
    for (const int other : ending_signals) sigaddset(&act.sa_mask, other);
    sigaction(sig, &act, nullptr);
  }
}

file_state state_of(const struct stat& st) {
  file_state s;
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.links = static_cast<std::uint64_t>(st.st_nlink);
  s.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.mode = static_cast<unsigned>(st.st_mode & 07777);
  s.owner = static_cast<unsigned>(st.st_uid);
  s.group = static_cast<unsigned>(st.st_gid);
  return s;
}

// The attributes of the file replaced. The owner first: a change of owner may clear
// the set-user-ID and set-group-ID bits, which the mode then sets again where allowed.
void take_attributes(int fd, const file_state& old) {
  if (old.error != 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 &&
      (st.st_uid != static_cast<uid_t>(old.owner) || st.st_gid != static_cast<gid_t>(old.group))) {
    // Not allowed, the group alone may be: a user's own file in another of their groups.
    if (fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) != 0) {
      // The new file keeps the run's owner and group.
    }
  }
  if (fchmod(fd, static_cast<mode_t>(old.mode)) != 0 &&
      fchmod(fd, static_cast<mode_t>(old.mode & 0777)) != 0) {
    // Not the owner: the mode a plain create gives.
  }
}

#endif

} // namespace

#ifdef _WIN32

file_state look_at_path(const char* path) {
  const std::wstring wide = widen(path);
  struct _stat64 st;
  if (wide.empty() || _wstat64(wide.c_str(), &st) != 0) {
    file_state s;
    s.error = errno != 0 ? errno : ENOENT;
    return s;
  }
  file_state s = state_of(st);
  const HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    fill_identity(handle, s);
    CloseHandle(handle);
  }
  return s;
}

file_state look_at_fd(int fd) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) {
    file_state s;
    s.error = errno;
    return s;
  }
  file_state s = state_of(st);
  fill_identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), s);
  return s;
}

std::string resolved_path(const char* path) {
  return path;
}

int check_writable(const char* path, const file_state& state) {
  if (state.error != 0) return 0;
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
             ? EACCES
             : 0;
}

bool may_rename_over(const std::string&, const file_state&) {
  return true;
}

new_file create_beside(const std::string& target, const file_state&) {
  static bool handler_set = false;
  if (!handler_set) handler_set = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  new_file file;
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = target + ".partial-" + random_suffix(seed + static_cast<std::uint64_t>(i));
    std::wstring wide = widen(file.path);
    // Shared for deletion, so that a console event can remove it while it is open.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      file.error = errno_of(GetLastError());
      if (file.error == EEXIST) continue;
      break;
    }
    file.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (file.fd < 0) {
      file.error = errno;
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      break;
    }
    new_file_wide = std::move(wide);
    new_file_name.store(new_file_wide.c_str());
    file.error = 0;
    return file;
  }
  file.path.clear();
  return file;
}

int rename_over(new_file& file, const std::string& target) {
  const std::wstring to = widen(target);
  if (MoveFileExW(new_file_wide.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
    return errno_of(GetLastError());
  new_file_name.store(nullptr);
  file.path.clear();
  return 0;
}

void remove_new_file(new_file& file) {
  if (file.fd >= 0) close_new_file(file);
  if (file.path.empty()) return;
  DeleteFileW(new_file_wide.c_str());
  new_file_name.store(nullptr);
  file.path.clear();
}

#else

file_state look_at_path(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    file_state s;
    s.error = errno;
    struct stat link;
    s.dangling_link = errno == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
    return s;
  }
  return state_of(st);
}

file_state look_at_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    file_state s;
    s.error = errno;
    return s;
  }
  return state_of(st);
}

std::string resolved_path(const char* path) {
  struct stat link;
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
  return resolved;
}

int check_writable(const char* path, const file_state& state) {
  if (state.error != 0) return 0;
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool may_rename_over(const std::string& target, const file_state& state) {
  const uid_t me = geteuid();
  if (state.error != 0 || me == 0 || static_cast<uid_t>(state.owner) == me) return true;
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0 || st.st_uid == me;
}

new_file create_beside(const std::string& target, const file_state& old) {
  handle_ending_signals();
  new_file file;
  // The signals wait while the file is made and its name stored, so that none can
  // come between and leave it behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int sig : ending_signals) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = target + ".partial-" + random_suffix(seed + static_cast<std::uint64_t>(i));
    file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (file.fd >= 0) {
      file.error = 0;
      new_file_narrow = file.path;
      new_file_name.store(new_file_narrow.c_str());
      break;
    }
    file.error = errno;
    if (file.error != EEXIST) break;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (file.fd >= 0)
    take_attributes(file.fd, old);
  else
    file.path.clear();
  return file;
}

int rename_over(new_file& file, const std::string& target) {
  if (rename(file.path.c_str(), target.c_str()) != 0) return errno;
  new_file_name.store(nullptr);
  new_file_narrow.clear();
  file.path.clear();
  return 0;
}

void remove_new_file(new_file& file) {
  if (file.fd >= 0) close_new_file(file);
  if (file.path.empty()) return;
  unlink(file.path.c_str());
  new_file_name.store(nullptr);
  new_file_narrow.clear();
  file.path.clear();
}

#endif

int close_new_file(new_file& file) {
  const int error = close_fd(file.fd);
  file.fd = -1;
  return error;
}

} // namespace rovlog
