// A worker's steps timed by its thread's clocks, for the benchmark's profile.

#include "convert_profile.hpp"

namespace rovlog {

// Both readings start equal, so the first step marked is charged from this call on.
step_timer start_timer(worker_profile* profile) {
  step_timer timer{profile};
  if (profile) timer.start = timer.last = read_thread_clock();
  return timer;
}

void record_step(step_timer& timer, worker_step ended) {
  const thread_clock now = read_thread_clock();
  const double cpu = now.cpu - timer.last.cpu;
  // Needs a profile: after() tests for null before calling here.
  worker_profile& p = *timer.profile;
  switch (ended) {
  case worker_step::read:
    p.read_cpu += cpu;
    ++p.blocks;
    break;
  case worker_step::convert:
    p.convert_cpu += cpu;
    break;
  // Falls through on purpose: a block written ahead adds to blocks_ahead, writes and write_cpu,
  // while a part adds only its time, so two parts and a final write count as one in writes.
  case worker_step::write_ahead:
    ++p.blocks_ahead;
    [[fallthrough]];
  case worker_step::write:
    ++p.writes;
    [[fallthrough]];
  case worker_step::write_part:
    p.write_cpu += cpu;
    break;
  case worker_step::other:
    p.other_cpu += cpu;
    break;
  case worker_step::wait:
    p.other_cpu += cpu;
    p.wait_wall += now.wall - timer.last.wall;
    break;
  }
  // Reuses the reading from entry, so steps meet without gaps.
  timer.last = now;
}

void finish_timer(step_timer& timer) {
  if (!timer.profile) return;
  const thread_clock end = read_thread_clock();
  // Measured from start, which record_step never moves.
  timer.profile->total_wall = end.wall - timer.start.wall;
  timer.profile->faults = end.faults - timer.start.faults;
}

} // namespace rovlog
