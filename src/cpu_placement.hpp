#pragma once
// Where a worker thread starts to run.
//
// Linux may start a thread on the CPU of the thread that starts it (its choice goes
// by load figures that lag), and on a machine of two CPUs the scheduler was seen to
// leave the two workers sharing that CPU for 10 ms or more while the other idled. So
// a worker first moves off its creator's CPU, then lets the scheduler place it freely
// again.

namespace rovlog {

// The CPU the calling thread runs on, or -1 where that cannot be told.
int current_cpu();

// Moves the calling thread off creator_cpu (from current_cpu() in its creator) and
// lets it run anywhere it may again. Does nothing where that cannot be done.
void start_elsewhere(int creator_cpu);

} // namespace rovlog
