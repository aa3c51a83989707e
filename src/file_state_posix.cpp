// What a path or a descriptor shows, on POSIX systems.

#include "file_state.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovlog {
namespace {

// The last write in nanoseconds: st_mtim in POSIX, st_mtimespec on macOS.
template <class stat_type> std::int64_t modified_ns(const stat_type& st) {
  // Only the branch whose member exists is instantiated, which is why this is a template. 5 s and
  // 7 ns give 5000000007.
  if constexpr (requires { st.st_mtim; })
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  else
    return static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
}

file_state state_of(const struct stat& st) {
  file_state s;
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.links = static_cast<std::uint64_t>(st.st_nlink);
  s.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  s.modified = modified_ns(st);
  // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
  s.mode = static_cast<unsigned>(st.st_mode & 07777);
  s.owner = static_cast<unsigned>(st.st_uid);
  s.group = static_cast<unsigned>(st.st_gid);
  return s;
}

} // namespace

file_state look_at_path(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    // Saved first, because the lstat below may overwrite errno.
    const int error = errno;
    struct stat link;
    return {.error = error,
            .dangling_link = error == ENOENT && lstat(path, &link) == 0 && S_ISLNK(link.st_mode)};
  }
  return state_of(st);
}

file_state look_at_fd(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {.error = errno};
  return state_of(st);
}

std::string resolved_path(const char* path) {
  struct stat link;
  // Looks only at the last component: a path that merely passes through a linked directory comes
  // back as given.
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path, nullptr);
  // A link whose target is missing, or a loop of links, ends here.
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real); // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
  return resolved;
}

int check_writable(const char* path, const file_state& state) {
  if (state.error != 0) return 0;
  // AT_EACCESS asks for the effective user and group, which a real open goes by; without it the
  // real ids would be judged.
  return faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

bool may_rename_over(const std::string& target, const file_state& state) {
  const uid_t me = geteuid();
  if (state.error != 0 || me == 0 || static_cast<uid_t>(state.owner) == me) return true;
  const std::size_t slash = target.rfind('/');
  // The slash is kept so that "/x" gives "/" and not an empty path; "a/b" gives "a/", a bare name
  // ".".
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  struct stat st;
  // A directory that cannot be looked at does not forbid the rename.
  return stat(dir.c_str(), &st) != 0 || (st.st_mode & S_ISVTX) == 0 || st.st_uid == me;
}

} // namespace rovlog
