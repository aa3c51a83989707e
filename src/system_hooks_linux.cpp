// Where a worker starts, and huge pages, on Linux: the worker moved off its
// creator's CPU (the header says why); a large region advised with madvise.

#include "system_hooks.hpp"

#include <sched.h>
#include <sys/mman.h>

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

void advise_huge_pages(char* bytes, std::size_t size) {
  madvise(bytes, size, MADV_HUGEPAGE);
}

} // namespace rovlog
