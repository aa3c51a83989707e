#pragma once
// What a path or a descriptor shows: which file it is, its size, its last write and
// its attributes, so that a file can be judged before it is replaced and checked
// again at the rename. POSIX systems and Windows.

#include <cstdint>
#include <string>

namespace rovlog {

// Which file: device and inode (on Windows, volume serial number and file index).
struct file_identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const file_identity&, const file_identity&) = default;
};

// What a path or a descriptor shows.
struct file_state {
  int error = 0; // errno value when it could not be looked at, ENOENT for nothing there
  bool regular = false;
  bool directory = false;
  bool dangling_link = false; // with ENOENT: a symbolic link to nothing
  std::uint64_t size = 0;
  std::uint64_t links = 0; // hard links: names of the same file
  file_identity id{};
  std::int64_t modified = 0; // last write, in the system's own units
  unsigned mode = 0;         // permission bits
  unsigned owner = 0;
  unsigned group = 0;
};

// Follows symbolic links.
file_state look_at_path(const char* path);
file_state look_at_fd(int fd);

// The path of the file that path names, with symbolic links resolved, so that a
// link is kept and its target replaced; path itself when it is no link.
std::string resolved_path(const char* path);

// 0 when this process may write the file at path, or the errno value that a write
// would meet (EACCES for a read-only file): a file that could not be written in
// place is not replaced either.
int check_writable(const char* path, const file_state& state);

// Whether a new file beside target may be renamed over it: not in a directory with
// the sticky bit (as /tmp) where neither target nor the directory is this user's.
bool may_rename_over(const std::string& target, const file_state& state);

} // namespace rovlog
