// Systems other than Linux: nothing is done; see the header.

#include "cpu_placement.hpp"

namespace rovlog {

int current_cpu() {
  return -1;
}

void start_elsewhere(int) {}

} // namespace rovlog
