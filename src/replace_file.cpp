// A new file beside the one it replaces, renamed over it when whole; see the header.
//
// The signal handlers are the one piece of process-wide state: a handler gets no
// argument but the signal, so the name of the file to remove waits in new_file_name,
// which points into a string of its own that no move of a new_file disturbs.
//
// The new file is private until it is whole: made with mode 0600 and given the
// attributes of the file it replaces only when closed, so that no other user can
// open it, and keep the descriptor, while it is written.

#include "replace_file.hpp"

#include "fd_io.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <climits>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace rovlog {
namespace {

#ifdef _WIN32
constexpr const char* path_separators = "\\/:";
#else
constexpr const char* path_separators = "/";
#endif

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

constexpr std::string_view partial_infix = ".partial-";
constexpr std::size_t partial_suffix_size = partial_infix.size() + 6;

// The longest name a directory takes, in bytes: 255 on the usual file systems
// (on Windows 255 UTF-16 units, which a UTF-8 name of 255 bytes never exceeds).
std::size_t name_limit(const std::string& dir);

// The new file's path without its random characters: target's, with its name cut
// to leave room for the suffix, so that a name the directory holds can still be
// replaced. A cut never splits a UTF-8 character.
std::string partial_stem(const std::string& target) {
  const std::size_t slash = target.find_last_of(path_separators);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t limit = name_limit(target.substr(0, start));
  std::size_t end = target.size();
  if (end - start + partial_suffix_size > limit && limit > partial_suffix_size) {
    end = start + limit - partial_suffix_size;
    while (end > start && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
  }
  return target.substr(0, end) + std::string(partial_infix);
}

#ifdef _WIN32

std::atomic<const wchar_t*> new_file_name{nullptr};
std::wstring new_file_wide; // the name new_file_name points into

std::size_t name_limit(const std::string&) {
  return 255;
}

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

void take_attributes(new_file&) {} // a new file's own attributes, as documented

#else

std::atomic<const char*> new_file_name{nullptr};
std::string new_file_narrow; // the name new_file_name points into

std::size_t name_limit(const std::string& dir) {
  const long limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

extern "C" void remove_and_end(int sig) {
  const int saved = errno;
  if (const char* name = new_file_name.load()) unlink(name);
  // The default action back (SA_RESETHAND may leave SIGILL and SIGTRAP as they
  // are): raised again, the signal ends the process as it would have, once this
  // handler returns.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);
  errno = saved;
}

// The signals whose default action ends the process and that can be caught, but
// for SIGXFSZ, which the program ignores so that a write past the limit fails.
// Those a fault raises (SIGSEGV and the like) come back by themselves when the
// handler returns; they are never blocked.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Every asynchronous ending signal, the real-time ones among them.
sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : ending_signals) sigaddset(&set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  return set;
}

// The handler takes a signal only where its action is still the default: one
// ignored at start stays ignored, and one a sanitizer or debugger handles stays
// theirs.
void handle(int sig, const sigset_t& others) {
  struct sigaction old = {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction act = {};
  act.sa_handler = remove_and_end;
  act.sa_flags = static_cast<int>(SA_RESETHAND); // an unsigned constant in glibc
  act.sa_mask = others;                          // the others wait while the new file is removed
  sigaction(sig, &act, nullptr);
}

void handle_ending_signals() {
  const sigset_t others = ending_set();
  for (const int sig : ending_signals) handle(sig, others);
  for (const int sig : fault_signals) handle(sig, others);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, others);
#endif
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

// The attributes of the file replaced, once the new file is whole. The owner first:
// a change of owner may clear the set-user-ID and set-group-ID bits, which the mode
// then sets again where allowed. Where the system allows neither, the new file
// keeps the run's owner and group. A new file where there was none was made as a
// plain create makes it, and keeps that.
void take_attributes(const new_file& file) {
  const file_state& old = file.old;
  if (old.error != 0) return;
  struct stat st;
  if (fstat(file.fd, &st) == 0 &&
      (st.st_uid != static_cast<uid_t>(old.owner) || st.st_gid != static_cast<gid_t>(old.group))) {
    // Not allowed, the group alone may be: a user's own file in another of their groups.
    if (fchown(file.fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0 &&
        fchown(file.fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) != 0) {
      // The new file keeps the run's owner and group.
    }
  }
  if (fchmod(file.fd, static_cast<mode_t>(old.mode)) != 0 &&
      fchmod(file.fd, static_cast<mode_t>(old.mode & 0777)) != 0) {
    // Not the owner: the new file stays private.
  }
}

#endif

} // namespace

bool unchanged(const file_state& now, const file_state& judged) {
  return now.error == 0 && now.id == judged.id && now.size == judged.size &&
         now.modified == judged.modified;
}

bool still_judged(const char* path, const file_state& judged) {
  const file_state now = look_at_path(path);
  if (judged.error == ENOENT) return now.error == ENOENT && !now.dangling_link;
  return unchanged(now, judged);
}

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

new_file create_beside(const std::string& target, const file_state& old) {
  static bool handler_set = false;
  if (!handler_set) handler_set = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  new_file file;
  file.old = old;
  const std::string stem = partial_stem(target);
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = stem + random_suffix(seed + static_cast<std::uint64_t>(i));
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

namespace {

int move_over(new_file&, const std::string& target) {
  const std::wstring to = widen(target);
  if (MoveFileExW(new_file_wide.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
    return errno_of(GetLastError());
  return 0;
}

std::optional<rename_outcome> rename_checked(new_file&, const std::string&, const file_state&,
                                             int&) {
  return std::nullopt;
}

void forget_new_file(new_file& file) {
  new_file_name.store(nullptr);
  file.path.clear();
}

int delete_new_file(new_file&) {
  return DeleteFileW(new_file_wide.c_str()) != 0 ? 0 : errno_of(GetLastError());
}

} // namespace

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
  file.old = old;
  // In place of a file, private until it takes that file's attributes; where there
  // was none, as a plain create makes it (0666 less the umask, or as the
  // directory's default access control list says), which grants no one more while
  // it is written than once whole.
  const mode_t mode = old.error != 0 ? 0666 : 0600;
  const std::string stem = partial_stem(target);
  // The signals wait while the file is made and its name stored, so that none can
  // come between and leave it behind.
  const sigset_t ending = ending_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = stem + random_suffix(seed + static_cast<std::uint64_t>(i));
    file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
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
  if (file.fd < 0) file.path.clear();
  return file;
}

namespace {

int move_over(new_file& file, const std::string& target) {
  return rename(file.path.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void forget_new_file(new_file& file) {
  new_file_name.store(nullptr);
  new_file_narrow.clear();
  file.path.clear();
}

int delete_new_file(new_file& file) {
  return unlink(file.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

#ifdef RENAME_EXCHANGE
// The judged file exchanged with the new one, then the one swapped out looked at:
// the judged file is removed, another is put back. Should the path have been taken
// away meanwhile, the other file goes back to it if it is free, and is never
// removed as the new file: where it cannot go back, file.displaced names it.
std::optional<rename_outcome> exchange_checked(new_file& file, const std::string& target,
                                               const file_state& judged, int& error) {
  const char* const partial = file.path.c_str();
  if (renameat2(AT_FDCWD, partial, AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT && look_at_path(partial).error == 0)
      return rename_outcome::changed; // nothing at target now
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::nullopt;
    error = errno;
    return rename_outcome::failed;
  }
  if (unchanged(look_at_path(partial), judged)) {
    unlink(partial); // the judged file, now at the new file's name
    return rename_outcome::renamed;
  }
  if (renameat2(AT_FDCWD, partial, AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return rename_outcome::changed;
  error = errno;
  if (renameat2(AT_FDCWD, partial, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    file.displaced = file.path;
  forget_new_file(file); // the new file is no longer at its name
  return rename_outcome::failed;
}

// The check and the rename as one step. Returns the outcome, or nothing when the
// file system cannot do it (EINVAL) and the plain rename is to be used.
std::optional<rename_outcome> rename_checked(new_file& file, const std::string& target,
                                             const file_state& judged, int& error) {
  if (judged.error == ENOENT) { // a rename that replaces nothing
    if (renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return rename_outcome::renamed;
    if (errno == EEXIST) return rename_outcome::changed;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::nullopt;
    error = errno;
    return rename_outcome::failed;
  }
  // The signals wait while the new file's name holds another file, so that none
  // removes that file as the new one.
  const sigset_t ending = ending_set();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  const std::optional<rename_outcome> outcome = exchange_checked(file, target, judged, error);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return outcome;
}
#else
std::optional<rename_outcome> rename_checked(new_file&, const std::string&, const file_state&,
                                             int&) {
  return std::nullopt;
}
#endif

} // namespace

#endif

int close_new_file(new_file& file) {
  take_attributes(file);
  const int error = close_fd(file.fd);
  file.fd = -1;
  return error;
}

rename_outcome rename_if_judged(new_file& file, const std::string& target, const file_state& judged,
                                int& error) {
  error = 0;
  std::optional<rename_outcome> outcome = rename_checked(file, target, judged, error);
  if (!outcome) {
    if (!still_judged(target.c_str(), judged)) return rename_outcome::changed;
    error = move_over(file, target);
    outcome = error == 0 ? rename_outcome::renamed : rename_outcome::failed;
  }
  if (*outcome == rename_outcome::renamed) forget_new_file(file);
  return *outcome;
}

int remove_new_file(new_file& file) {
  if (file.fd >= 0) close_new_file(file);
  if (file.path.empty()) return 0;
  const int error = delete_new_file(file);
  if (error != 0) return error; // left at file.path, and still removed by a signal
  forget_new_file(file);
  return 0;
}

} // namespace rovlog
