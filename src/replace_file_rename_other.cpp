// The check and the rename as one step on systems without Linux's renameat2 (other
// POSIX systems, Windows): none, so the plain rename is used after the check.

#include "replace_file_system.hpp"

namespace rovlog {

using namespace replace_system;

std::optional<rename_outcome> replace_system::rename_checked(new_file&, const std::string&,
                                                             const file_state&, int&) {
  return std::nullopt;
}

} // namespace rovlog
