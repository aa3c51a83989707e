// The console events' handler on Windows.

#include "ending_signals.hpp"

#include "fd_io_windows.hpp"

#include <atomic>
#include <windows.h>

namespace rovlog {
namespace {

std::atomic<const wchar_t*> new_file_name{nullptr};
std::wstring new_file_wide; // the name new_file_name points into

BOOL WINAPI on_console_event(DWORD) {
  if (const wchar_t* name = new_file_name.load()) DeleteFileW(name);
  return FALSE; // on to the default handler, which ends the process
}

} // namespace

void handle_ending_signals() {
  static bool handler_set = false;
  if (!handler_set) handler_set = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void remember_new_file(const std::string& path) {
  new_file_wide = widen(path);
  new_file_name.store(new_file_wide.c_str());
}

void forget_new_file_name() {
  new_file_name.store(nullptr);
}

// The rename is not held back from the console's events on Windows: nothing more to
// tell.
void new_file_in_place() {
  forget_new_file_name();
}

} // namespace rovlog
