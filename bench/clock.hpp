#pragma once
// The clocks of the benchmark tools: the monotonic wall clock, and CPU times as
// getrusage and wait4 report them, in seconds.

#include <ctime>
#include <sys/time.h>

namespace bench {

inline double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

inline double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace bench
