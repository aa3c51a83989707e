#pragma once
// The names of files as the program gives them: where a path's file name starts,
// and the ROV log a fix file becomes when no log is named (a file dropped on the
// program, a file given to the page).

#include <cstddef>
#include <string>
#include <string_view>

namespace rovlog {

// Where the file name starts: after the last separator, either kind, or a drive's
// colon, as Windows takes them.
std::size_t file_name_start(std::string_view path);

// The ROV log file that a fix file becomes: NAME.rov.log beside it, in place of its
// last extension ("dive 12.txt" gives "dive 12.rov.log").
std::string log_path_for(std::string_view fix_path);

} // namespace rovlog
