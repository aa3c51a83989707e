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

// The attributes of the file replaced, once the new file is whole. The owner first:
// a change of owner may clear the set-user-ID and set-group-ID bits, which the mode
// then sets again where allowed. Where the system allows neither, the new file
// keeps the run's owner and group. A new file where there was none was made as a
// plain create makes it, and keeps that.
void replace_system::take_attributes(const new_file& file) {
  const file_state& old = file.old;
  if (old.error != 0) return;
  struct stat st;
  if (fstat(file.fd, &st) == 0 &&
      (st.st_uid != static_cast<uid_t>(old.owner) || st.st_gid != static_cast<gid_t>(old.group))) {
    // Not allowed, the group alone may be: a user's own file in another of their
    // groups. Where neither is, the new file keeps the run's owner and group, which
    // is all the run can do: the outcome asks for nothing more.
    [[maybe_unused]] const bool owner_set =
        fchown(file.fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) == 0 ||
        fchown(file.fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) == 0;
  }
  // Not the owner: the new file stays private, as it was made, and nothing more can
  // be done.
  [[maybe_unused]] const bool mode_set = fchmod(file.fd, static_cast<mode_t>(old.mode)) == 0 ||
                                         fchmod(file.fd, static_cast<mode_t>(old.mode & 0777)) == 0;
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

int replace_system::move_over(new_file& file, const std::string& target) {
  return rename(file.path.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int replace_system::delete_new_file(new_file& file) {
  return unlink(file.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

#ifdef RENAME_EXCHANGE
namespace {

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

} // namespace

std::optional<rename_outcome> replace_system::rename_checked(new_file& file,
                                                             const std::string& target,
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
  const ending_signals_held held;
  return exchange_checked(file, target, judged, error);
}
#else
std::optional<rename_outcome> replace_system::rename_checked(new_file&, const std::string&,
                                                             const file_state&, int&) {
  return std::nullopt;
}
#endif

} // namespace rovlog
