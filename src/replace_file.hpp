#pragma once
// A file replaced whole: the new contents go to a new file beside it, which is
// renamed over it only once complete, so that the path always names either the old
// file or the whole new one, and only if the path still names the file judged.
// POSIX systems and Windows.

#include "file_state.hpp"

#include <string>

namespace rovlog {

// What of the replaced file's access the new file could not take. Whatever is lost
// narrows the new file, never widens it: without the old group, no permission for
// its group; without the old access control list or an extended attribute, none
// for group or others; without the old mode, private as it was made.
struct lost_attributes {
  bool owner = false;
  bool group = false;
  bool mode = false;
  bool acl = false;
  bool attributes = false;
  bool any() const { return owner || group || mode || acl || attributes; }
};

// A new file beside the one it is to replace.
struct new_file {
  int fd = -1;          // open for writing until closed
  std::string path;     // "TARGET.partial-XXXXXX", TARGET's name shortened to fit if need be
  int error = 0;        // errno value when it could not be made
  file_state old;       // the file it replaces, whose attributes it takes when closed
  std::string target;   // where that file is
  lost_attributes lost; // what of them it could not take, once closed
  // Another's file put at the target at the last moment and left at this name,
  // when it could not be put back.
  std::string displaced;
};

// Creates, exclusively, a new file in target's directory whose name starts with
// target's and ends in ".partial-" and six random characters; a name too long for
// the directory loses bytes from the end of target's name (never inside a UTF-8
// character), so that any name the directory holds can be replaced. In place of a
// file it is made private (no permission for group or others) and stays so until
// it is closed, so that no one else can open it while it is written; where there
// was no file it is made as a plain create makes it, which grants no one more
// while it is written than once whole.
//
// Until it is renamed or removed, every signal that would end the process and can
// be caught (on Windows the console's Ctrl-C, Ctrl-Break and close) removes it
// before it ends the process as it would have: an interrupted run leaves no new
// file behind. Signals ignored or handled at start are left as they are. One new
// file at a time.
new_file create_beside(const std::string& target, const file_state& old);

// Gives the new file the attributes of the file it replaces (its permission bits,
// access control list and extended attributes and, where the system allows it, its
// owner and group; on Windows its access control list; for no file, what a plain
// create gives), notes in file.lost what it could not take, and closes it; returns 0 or the errno
// value of a failed close (a write the system kept back that failed, as on a full network file
// system).
int close_new_file(new_file& file);

// What a rename over a judged path found.
enum class rename_outcome {
  renamed, // the new file is at target
  changed, // target is no longer what was judged: nothing was replaced
  failed   // the rename failed: error says why
};

// Renames the closed new file over target only if target is still as judged (the
// same file unchanged, or, for judged.error ENOENT, nothing). Where the system
// can, the check and the rename are one step (Linux: the files are exchanged and
// the one swapped out checked, or a rename that never replaces); elsewhere the
// check comes just before the rename. The new file is kept unless renamed:
// remove it.
rename_outcome rename_if_judged(new_file& file, const std::string& target, const file_state& judged,
                                int& error);

// Closes the new file if it is open and removes it; returns 0 or the errno value
// of a removal that failed, when the file is left behind at file.path.
int remove_new_file(new_file& file);

} // namespace rovlog
