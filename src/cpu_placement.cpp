// A worker moved off its creator's CPU, on Linux; elsewhere nothing is done. See
// the header for why.

#include "cpu_placement.hpp"

#ifdef __linux__
#include <sched.h>
#endif

namespace rovlog {

int current_cpu() {
#ifdef __linux__
  return sched_getcpu();
#else
  return -1;
#endif
}

void start_elsewhere([[maybe_unused]] int creator_cpu) {
#ifdef __linux__
  cpu_set_t allowed;
  if (creator_cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  if (CPU_COUNT(&allowed) < 2 || !CPU_ISSET(creator_cpu, &allowed)) return;
  cpu_set_t others = allowed;
  CPU_CLR(creator_cpu, &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0)
    sched_setaffinity(0, sizeof allowed, &allowed);
#endif
}

} // namespace rovlog
