// A worker's steps timed by its thread's clocks, for the benchmark's profile.

#include "convert_profile.hpp"

namespace rovlog {

namespace {

// Without a reader each reading is zero, so every difference is 0 while record_step's counts still
// advance.
thread_clock read_clock(const step_timer& timer) {
  return timer.read ? timer.read() : thread_clock{};
}

} // namespace

step_timer start_timer(worker_profile* profile, clock_reader read) {
  step_timer timer{profile, read};
  // `start` stays put for finish_timer's totals, while record_step moves `last` on at each step.
  if (profile) timer.start = timer.last = read_clock(timer);
  return timer;
}

// Needs a non-null profile, which after() tests before it calls this.
void record_step(step_timer& timer, worker_step ended) {
  const thread_clock now = read_clock(timer);
  const double cpu = now.cpu - timer.last.cpu;
  worker_profile& p = *timer.profile;
  switch (ended) {
  case worker_step::read:
    p.read_cpu += cpu;
    ++p.blocks;
    break;
  case worker_step::convert:
    p.convert_cpu += cpu;
    break;
  // Cases fall through from the narrowest: a write_ahead step adds to blocks_ahead, writes and
  // write_cpu, a write_part step to write_cpu alone.
  case worker_step::write_ahead:
    ++p.blocks_ahead;
    [[fallthrough]];
  case worker_step::write:
    ++p.writes;
    [[fallthrough]];
  case worker_step::write_part:
    p.write_cpu += cpu;
    break;
  // A wait's wall time goes to wait_wall, and the CPU time it used to other_cpu.
  case worker_step::wait:
    p.wait_wall += now.wall - timer.last.wall;
    [[fallthrough]];
  case worker_step::other:
    p.other_cpu += cpu;
    break;
  }
  // The reading that ended this step starts the next, so no time falls between steps.
  timer.last = now;
}

void finish_timer(step_timer& timer) {
  if (!timer.profile) return;
  const thread_clock end = read_clock(timer);
  timer.profile->total_wall = end.wall - timer.start.wall;
  timer.profile->faults = end.faults - timer.start.faults;
}

} // namespace rovlog
