// Systems other than Linux: nothing is done; see the header.

#include "system_hooks.hpp"

namespace rovlog {

int current_cpu() {
  return -1;
}

void start_elsewhere(int) {}

} // namespace rovlog
