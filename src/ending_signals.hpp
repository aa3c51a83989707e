#pragma once
// The process-wide handlers that remove the new file of create_beside when a signal
// would end the process (on Windows the console's Ctrl-C, Ctrl-Break and close).
//
// The handlers are the one piece of process-wide state: a handler gets no argument
// but the signal, so the name of the file to remove waits here, in a string of its
// own that no move of a new_file disturbs.

#include <string>

namespace rovlog {

// Installs the handlers.
void handle_ending_signals();

// The file that an ending signal removes from now on.
void remember_new_file(const std::string& path);

// No file to remove any more.
void forget_new_file_name();

// The new file has taken the old log's place: no file to remove any more, and an
// ending signal that comes from now on (POSIX systems: one held during the rename
// among them) says on standard error that the log was replaced whole before it ends
// the process with its usual status.
void new_file_in_place();

} // namespace rovlog
