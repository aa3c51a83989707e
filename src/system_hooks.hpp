#pragma once
// What the system does for a conversion, given to the pipeline as its hooks
// (convert.hpp: pipeline_hooks):
//   - where a worker thread starts. Linux may start a thread on the CPU of the
//     thread that starts it (its choice goes by load figures that lag), and on a
//     machine of two CPUs the scheduler was seen to leave the two workers sharing
//     that CPU for 10 ms or more while the other idled. So a worker first moves off
//     its creator's CPU, then lets the scheduler place it freely again;
//   - advice that a large region of buffers be backed with huge pages;
//   - a thread's clocks, for a profile.
// The first two are in system_hooks_linux.cpp (or _other.cpp, which does nothing),
// the clocks in system_hooks_posix.cpp or _windows.cpp.

#include "convert.hpp"

#include <cstddef>

namespace rovlog {

// The CPU the calling thread runs on, or -1 where that cannot be told.
int current_cpu();

// Moves the calling thread off creator_cpu (from current_cpu() in its creator) and
// lets it run anywhere it may again. Does nothing where that cannot be done.
void start_elsewhere(int creator_cpu);

// Advice only, that the size bytes at bytes (aligned to a huge page) be backed with
// huge pages; small pages serve as well.
void advise_huge_pages(char* bytes, std::size_t size);

// Reads the calling thread's clocks; 0 where one cannot be read.
thread_clock read_thread_clock();

inline pipeline_hooks system_hooks() {
  return {current_cpu, start_elsewhere, advise_huge_pages, read_thread_clock};
}

} // namespace rovlog
