// The new file and its rename on POSIX systems.
//
// The new file is private until it is whole: made with mode 0600 and given the
// attributes of the file it replaces only when closed, so that no other user can
// open it, and keep the descriptor, while it is written.

#include "replace_file_system.hpp"

#include "ending_signals.hpp"
#include "ending_signals_posix.hpp"
#include "judgement.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rovlog {

using namespace replace_system;

const char replace_system::path_separators[] = "/";

std::uint64_t replace_system::process_id() {
  return static_cast<std::uint64_t>(getpid());
}

std::size_t replace_system::name_limit(const std::string& dir) {
  const long limit = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

namespace {

// The file replaced, open for reading its access control list and attributes, if it
// is still the file judged, unchanged; -1 when it is not, or cannot be read. Without
// waiting: a FIFO put there since never holds the run.
int open_replaced(const new_file& file) {
  const int fd =
      open(file.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return -1;
  const file_state now = look_at_fd(fd);
  if (now.regular && unchanged(now, file.old)) return fd;
  close(fd);
  return -1;
}

} // namespace

// The attributes of the file replaced, once the new file is whole, in an order that
// never opens it wider than the old file, even for a moment: whoever opens it then
// keeps the descriptor. The owner and group first (a change of owner may clear the
// set-user-ID and set-group-ID bits, which the mode then sets again where allowed);
// then the mode without group and other permission, which the new file keeps should
// anything after it fail (see lost_attributes); then the extended attributes and the
// access control list, which replaces any list the directory handed down; and only
// when all were taken, the whole mode. A new file where there was none was made as a
// plain create makes it, and keeps that.
lost_attributes replace_system::take_attributes(const new_file& file) {
  lost_attributes lost;
  const file_state& old = file.old;
  if (old.error != 0) return lost;
  struct stat st;
  if (fstat(file.fd, &st) == 0 &&
      (st.st_uid != static_cast<uid_t>(old.owner) || st.st_gid != static_cast<gid_t>(old.group))) {
    // Not allowed, the group alone may be: a user's own file in another of their
    // groups. What was taken is looked at below.
    [[maybe_unused]] const bool taken =
        fchown(file.fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) == 0 ||
        fchown(file.fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) == 0;
  }
  if (fstat(file.fd, &st) != 0) {
    lost.owner = lost.group = lost.mode = lost.acl = lost.attributes = true;
    return lost; // as it was made: private
  }
  lost.owner = st.st_uid != static_cast<uid_t>(old.owner);
  lost.group = st.st_gid != static_cast<gid_t>(old.group);
  // The group the new file has is another than the old's: its members get nothing.
  constexpr auto group_bits = static_cast<unsigned>(S_IRWXG | S_ISGID);
  constexpr auto others_bits = static_cast<unsigned>(S_IRWXG | S_IRWXO | S_ISGID);
  const auto mode = static_cast<mode_t>(lost.group ? old.mode & ~group_bits : old.mode);
  const auto private_mode = static_cast<mode_t>(old.mode & ~others_bits);
  // Not the owner: the new file stays private, as it was made.
  lost.mode = fchmod(file.fd, private_mode) != 0 && fchmod(file.fd, private_mode & 0777) != 0;
  if (lost.mode) return lost;
  const int from = open_replaced(file);
  if (from < 0) {
    lost.acl = lost.attributes = true; // unknown: taken as lost
    return lost;
  }
  // An access control list gives the old group what it gave it: not to another.
  const lost_attributes copied =
      copy_acl_and_attributes(from, file.target, file.fd, file.path, !lost.group);
  close(from);
  lost.acl = copied.acl;
  lost.attributes = copied.attributes;
  // Private, whatever a list copied before a failure may have set.
  const mode_t now = lost.acl || lost.attributes ? private_mode : mode;
  lost.mode = fchmod(file.fd, now) != 0 && fchmod(file.fd, now & 0777) != 0;
  return lost;
}

new_file create_beside(const std::string& target, const file_state& old) {
  handle_ending_signals();
  new_file file;
  file.old = old;
  file.target = target;
  // In place of a file, private until it takes that file's attributes; where there
  // was none, as a plain create makes it (0666 less the umask, or as the
  // directory's default access control list says), which grants no one more while
  // it is written than once whole.
  const mode_t mode = old.error != 0 ? 0666 : 0600;
  const std::string stem = partial_stem(target);
  {
    // The signals wait while the file is made and its name stored, so that none can
    // come between and leave it behind.
    const ending_signals_held held;
    const std::uint64_t seed = run_seed();
    for (int i = 0; i < name_tries; ++i) {
      file.path = stem + random_suffix(seed + static_cast<std::uint64_t>(i));
      file.fd = open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
      if (file.fd >= 0) {
        file.error = 0;
        remember_new_file(file.path);
        break;
      }
      file.error = errno;
      if (file.error != EEXIST) break;
    }
  }
  if (file.fd < 0) file.path.clear();
  return file;
}

// The signals wait during each rename, so that one that comes as the new file takes
// the log's place meets either the new file at its own name, which it removes, or
// the log replaced, which it says.
int replace_system::move_over(new_file& file, const std::string& target) {
  const ending_signals_held held;
  if (rename(file.path.c_str(), target.c_str()) != 0) return errno;
  new_file_in_place();
  return 0;
}

int replace_system::delete_new_file(new_file& file) {
  return unlink(file.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

} // namespace rovlog
