// A region's advice on systems without Linux's madvise hint: none.

#include "memory_region_system.hpp"

namespace rovlog {

void advise_huge_pages(char*, std::size_t) {}

} // namespace rovlog
