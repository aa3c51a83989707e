#pragma once
// Where a conversion's time went, worker by worker, for the benchmark's profile. The
// pipeline marks the end of each step of a worker with after(); without a profile
// that is one test of a null pointer, and no clock is read. The clocks are the
// system's, read through the function the program gives (system_hooks.hpp).

#include <cstdint>
#include <vector>

namespace rovlog {

// A thread's clocks: the wall clock, the thread's own CPU time and the page faults it
// has taken.
struct thread_clock {
  double wall = 0; // seconds, monotonic
  double cpu = 0;  // seconds of CPU time of the calling thread (user and system)
  long faults = 0; // minor page faults of the calling thread, where they are counted
};
using clock_reader = thread_clock (*)();

// Seconds of the worker's own CPU time in each step, seconds of wall time spent
// waiting, and the minor page faults it took.
struct worker_profile {
  double read_cpu = 0;    // reading blocks, waiting for the reader included
  double convert_cpu = 0; // scanning lines and writing records into buffers
  double write_cpu = 0;   // handing records to the sink in the block's turn
  double other_cpu = 0;   // the rest: slots, turns, parking
  double wait_wall = 0;   // waiting for a slot or for a turn
  double total_wall = 0;
  long faults = 0;
  std::uint64_t blocks = 0;       // blocks it converted
  std::uint64_t blocks_ahead = 0; // of the blocks it wrote, those another worker converted
  std::uint64_t writes = 0;       // blocks it wrote
};

struct convert_profile {
  std::vector<worker_profile> workers; // the calling thread's first
};

// The steps of a worker, as the pipeline's design comment numbers them.
enum class worker_step {
  wait,        // for a free slot or for a turn
  read,        // a block read
  convert,     // lines converted into the slot's buffer
  write_part,  // records that outgrew the buffer written in the block's turn
  write,       // a block written in its turn, converted by this worker
  write_ahead, // the same, converted by another worker
  other        // slots, turns, parking
};

// A worker's clock: null profile, no profile; null read, every time 0.
struct step_timer {
  worker_profile* profile = nullptr;
  clock_reader read = nullptr;
  thread_clock start{};
  thread_clock last{};
};

step_timer start_timer(worker_profile* profile, clock_reader read);

// Adds the time since the last step's end to `ended`.
void record_step(step_timer& timer, worker_step ended);

inline void after(step_timer& timer, worker_step ended) {
  if (timer.profile) record_step(timer, ended);
}

// The worker's whole wall time and page faults, once it has finished.
void finish_timer(step_timer& timer);

} // namespace rovlog
