// A thread's clocks on POSIX systems: its CPU time from CLOCK_THREAD_CPUTIME_ID, its
// page faults from getrusage(RUSAGE_THREAD) where the system counts them per thread.

#include "system_hooks.hpp"

#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace rovlog {

thread_clock read_thread_clock() {
  thread_clock clock;
  clock.wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec cpu;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
    clock.cpu = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
#ifdef RUSAGE_THREAD
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) clock.faults = usage.ru_minflt;
#endif
  return clock;
}

} // namespace rovlog
