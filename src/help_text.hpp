#pragma once
// The parts of the help text that differ from system to system, defined in
// help_text_posix.cpp or help_text_windows.cpp as the build chooses.

namespace rovlog::help {

extern const char options[];         // the command line's other forms
extern const char streams[];         // the end of the paragraph on the files, or nothing
extern const char loop[];            // how to convert many files
extern const char manual[];          // where the full manual is
extern const char page[];            // where the browser page is
extern const char* const other_help; // one more way to ask for the help, or nullptr
extern const char wildcard_hint[];   // said of a path with * or ?, which no shell expanded, or ""

} // namespace rovlog::help
