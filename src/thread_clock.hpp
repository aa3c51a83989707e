#pragma once
// A thread's clocks, for a conversion's profile: the wall clock, the thread's own
// CPU time and the page faults it has taken. Read only when a profile is asked for.

namespace rovlog {

struct thread_clock {
  double wall = 0; // seconds, monotonic
  double cpu = 0;  // seconds of CPU time of the calling thread (user and system)
  long faults = 0; // minor page faults of the calling thread, where they are counted
};

// Reads the calling thread's clocks; 0 where one cannot be read.
thread_clock read_thread_clock();

} // namespace rovlog
