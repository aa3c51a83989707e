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

namespace {

// Whether fd's file has extended attributes or an access control list, or may have:
// one could not be listed.
lost_attributes listed(int fd) {
  lost_attributes found;
  const ssize_t size = flistxattr(fd, nullptr, 0);
  if (size <= 0) return found; // none, or a file system without them
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  const ssize_t got = flistxattr(fd, names.data(), names.size());
  if (got < 0) {
    found.acl = found.attributes = true;
    return found;
  }
  for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
    const std::string_view name(names.data() + at);
    if (name == "system.posix_acl_access")
      found.acl = true;
    else if (!name.empty())
      found.attributes = true;
    at += name.size() + 1;
  }
  return found;
}

} // namespace

lost_attributes replace_system::copy_acl_and_attributes(int from_fd, const std::string&, int to_fd,
                                                        const std::string&, bool) {
  lost_attributes lost = listed(from_fd);
  // A list the directory handed down to the new file stays: it is lost too.
  lost.acl = lost.acl || listed(to_fd).acl;
  return lost;
}

} // namespace rovlog
