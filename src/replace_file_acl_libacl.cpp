// The access control list and extended attributes of a replaced file, copied to the
// new file by libacl and libattr, which copy them as cp -a does: the attributes that
// stand for permissions (system.posix_acl_*) and those /etc/xattr.conf marks to be
// skipped are left to perm_copy_fd or not copied.

#include "replace_file_system.hpp"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <cerrno>
#include <sys/acl.h>

namespace rovlog {

lost_attributes replace_system::copy_acl_and_attributes(int from_fd, const std::string& from,
                                                        int to_fd, const std::string& to,
                                                        bool acl_too) {
  lost_attributes lost;
  // No error context: what failed is reported as a whole, once, by the caller.
  lost.attributes = attr_copy_fd(from.c_str(), from_fd, to.c_str(), to_fd, nullptr, nullptr) != 0;
  // 1 for a list with more than the owner, group and other entries; 0 for none; -1
  // for a file system without lists, or a list that could not be read.
  const int extended = acl_extended_fd(from_fd);
  if (extended == -1 && errno != ENOTSUP && errno != ENOSYS) {
    lost.acl = true;
    return lost;
  }
  if (lost.attributes || !acl_too) {
    lost.acl = extended == 1 || acl_extended_fd(to_fd) == 1;
    return lost;
  }
  lost.acl = perm_copy_fd(from.c_str(), from_fd, to.c_str(), to_fd, nullptr) != 0 ||
             acl_extended_fd(to_fd) != extended;
  return lost;
}

} // namespace rovlog
