#pragma once
// What each system supplies to replace_file.cpp, and what the systems' files share
// of it; for the replace_file files only.

#include "replace_file.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rovlog::replace_system {

// In replace_file.cpp.

constexpr int name_tries = 100;

// The new file's path without its random characters.
std::string partial_stem(const std::string& target);
std::string random_suffix(std::uint64_t seed);
std::uint64_t run_seed();

void forget_new_file(new_file& file);

// In replace_file_posix.cpp or replace_file_windows.cpp.

extern const char path_separators[];
std::uint64_t process_id();

// The longest name a directory takes, in bytes: 255 on the usual file systems
// (on Windows 255 UTF-16 units, which a UTF-8 name of 255 bytes never exceeds).
std::size_t name_limit(const std::string& dir);

lost_attributes take_attributes(const new_file& file);

// The plain rename, which replaces whatever target names.
int move_over(new_file& file, const std::string& target);

// The check and the rename as one step. Returns the outcome, or nothing when the
// system or the file system cannot do it and the plain rename is to be used. In
// replace_file_rename_linux.cpp or replace_file_rename_other.cpp.
std::optional<rename_outcome> rename_checked(new_file& file, const std::string& target,
                                             const file_state& judged, int& error);

int delete_new_file(new_file& file);

// POSIX systems: in replace_file_acl_libacl.cpp, or in replace_file_acl_none.cpp
// where the build has no libacl and libattr.

// Copies the extended attributes of the file open at from_fd to the new file at
// to_fd and then, when acl_too and they were all copied, its access control list,
// the bare permission bits' list too, so that a list the directory handed down to
// the new file goes. The paths name the files in nothing but messages. Returns what
// could not be copied: the list is lost when the old file has more than the bare
// list and it was not copied, or when the new file keeps a list of its own.
lost_attributes copy_acl_and_attributes(int from_fd, const std::string& from, int to_fd,
                                        const std::string& to, bool acl_too);

} // namespace rovlog::replace_system
