#pragma once
// The parts of the help text that differ from system to system, defined in
// help_text_posix.cpp or help_text_windows.cpp as the build chooses.

#include <string>

namespace rovlog::help {

extern const char options[];         // the command line's other forms
extern const char streams[];         // the end of the paragraph on the files, or nothing
extern const char loop[];            // how to convert many files
extern const char manual[];          // where the full manual is
extern const char page[];            // where to get the browser page, when it is not installed
extern const char* const other_help; // one more way to ask for the help, or nullptr
extern const char wildcard_hint[];   // said of a path with * or ?, which no shell expanded, or ""

// The browser page where an install put it, in share/rovlog beside the directory
// of the running program, under whatever prefix; "" when it is not there.
std::string installed_page();

} // namespace rovlog::help
