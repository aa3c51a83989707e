// A worker moved off its creator's CPU, on Linux; see the header for why.

#include "system_hooks.hpp"

#include <sched.h>

namespace rovlog {

int current_cpu() {
  return sched_getcpu();
}

void start_elsewhere(int creator_cpu) {
  cpu_set_t allowed;
  if (creator_cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  if (CPU_COUNT(&allowed) < 2 || !CPU_ISSET(creator_cpu, &allowed)) return;
  cpu_set_t others = allowed;
  CPU_CLR(creator_cpu, &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0)
    sched_setaffinity(0, sizeof allowed, &allowed);
}

} // namespace rovlog
