// The check and the rename as one step on Linux: renameat2, which exchanges two
// names at once, or renames only where nothing is.

#include "replace_file_system.hpp"

#include "ending_signals.hpp"
#include "ending_signals_posix.hpp"
#include "file_state.hpp"
#include "judgement.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace rovlog {

using namespace replace_system;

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
    new_file_in_place();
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
  // The signals wait while the new file's name holds another file, so that none
  // removes that file as the new one, and until the log replaced is told.
  const ending_signals_held held;
  if (judged.error == ENOENT) { // a rename that replaces nothing
    if (renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      new_file_in_place();
      return rename_outcome::renamed;
    }
    if (errno == EEXIST) return rename_outcome::changed;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return std::nullopt;
    error = errno;
    return rename_outcome::failed;
  }
  return exchange_checked(file, target, judged, error);
}

} // namespace rovlog
