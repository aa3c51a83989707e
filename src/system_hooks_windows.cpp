// A thread's clocks on Windows: its CPU time from GetThreadTimes; its page faults
// are left at 0.

#include "system_hooks.hpp"

#include <chrono>
#include <windows.h>

namespace rovlog {

thread_clock read_thread_clock() {
  thread_clock clock;
  clock.wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  FILETIME created, exited, kernel, user;
  if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
    const auto ticks = [](const FILETIME& t) {
      return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
    };
    clock.cpu = (ticks(kernel) + ticks(user)) / 1e7; // in units of 100 ns
  }
  return clock;
}

} // namespace rovlog
