// A thread's clocks through the system's own calls: its CPU time from
// CLOCK_THREAD_CPUTIME_ID (GetThreadTimes on Windows), its page faults from
// getrusage(RUSAGE_THREAD) where the system counts them per thread.

#include "thread_clock.hpp"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#include <sys/resource.h>
#endif

namespace rovlog {

thread_clock read_thread_clock() {
  thread_clock clock;
  clock.wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
    const auto ticks = [](const FILETIME& t) {
      return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
    };
    clock.cpu = (ticks(kernel) + ticks(user)) / 1e7; // in units of 100 ns
  }
#else
  timespec cpu;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
    clock.cpu = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
#ifdef RUSAGE_THREAD
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) clock.faults = usage.ru_minflt;
#endif
#endif
  return clock;
}

} // namespace rovlog
