// Where the build has no libacl and libattr (the cross builds): nothing is copied,
// and whatever the replaced file has beyond its permission bits is reported lost, so
// that the new file is narrowed for it. Extended attributes are listed with the
// Linux system call.

#include "replace_file_system.hpp"

#include <string_view>
#include <sys/types.h>
#include <sys/xattr.h>
#include <vector>

namespace rovlog {

lost_attributes replace_system::copy_acl_and_attributes(int from_fd, const std::string&, int,
                                                        const std::string&, bool) {
  lost_attributes lost;
  const ssize_t size = flistxattr(from_fd, nullptr, 0);
  if (size <= 0) return lost; // none, or a file system without them
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  const ssize_t got = flistxattr(from_fd, names.data(), names.size());
  if (got < 0) {
    lost.acl = lost.attributes = true;
    return lost;
  }
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string_view name(names.data() + at);
    if (name == "system.posix_acl_access")
      lost.acl = true;
    else if (!name.empty())
      lost.attributes = true;
    at += name.size() + 1;
  }
  return lost;
}

} // namespace rovlog
