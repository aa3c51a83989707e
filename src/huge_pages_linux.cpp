// Huge pages on Linux, asked for with madvise.

#include "system_hooks.hpp"

#include <sys/mman.h>

namespace rovlog {

void advise_huge_pages(char* bytes, std::size_t size) {
  madvise(bytes, size, MADV_HUGEPAGE);
}

} // namespace rovlog
