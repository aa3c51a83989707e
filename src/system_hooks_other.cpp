// Systems other than Linux: a worker starts where the system puts it, and a region
// takes no advice.

#include "system_hooks.hpp"

namespace rovlog {

int current_cpu() {
  return -1;
}

void start_elsewhere(int) {}

void advise_huge_pages(char*, std::size_t) {}

} // namespace rovlog
