#pragma once
// A file replaced whole: the new contents go to a new file beside it, which is
// renamed over it only once complete, so that the path always names either the old
// file or the whole new one. Also what a path shows before it is replaced, so that
// the caller can judge it and check at the rename that it is still the file judged.
// POSIX systems and Windows.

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
  file_identity id;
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

// A new file beside the one it is to replace.
struct new_file {
  int fd = -1;      // open for writing until closed
  std::string path; // "TARGET.partial-XXXXXX"
  int error = 0;    // errno value when it could not be made
};

// Creates, exclusively, a new file in target's directory whose name starts with
// target's and ends in ".partial-" and six random characters. It gets old's
// permission bits and, where the system allows it, old's owner and group; when old
// is no file (old.error != 0), the mode a plain create gives.
//
// Until it is renamed or removed, SIGINT, SIGTERM and SIGHUP (on Windows the
// console's Ctrl-C, Ctrl-Break and close) remove it before they end the process as
// they would have: an interrupted run leaves no new file behind. Signals ignored at
// start stay ignored. One new file at a time.
new_file create_beside(const std::string& target, const file_state& old);

// Closes the new file; returns 0 or the errno value of a failed close (a write the
// system kept back that failed, as on a full network file system).
int close_new_file(new_file& file);

// Renames the closed new file over target, atomically where the system can; returns
// 0 or an errno value. The new file is kept on failure: remove it.
int rename_over(new_file& file, const std::string& target);

// Closes the new file if it is open and removes it.
void remove_new_file(new_file& file);

} // namespace rovlog
