// A region's advice on Linux: huge pages, through madvise.

#include "memory_region_system.hpp"

#include <sys/mman.h>

namespace rovlog {

void advise_huge_pages(char* bytes, std::size_t size) {
  madvise(bytes, size, MADV_HUGEPAGE);
}

} // namespace rovlog
