#pragma once
// What a region asks of the system: in memory_region_linux.cpp, or
// memory_region_other.cpp for the systems that take no such advice.

#include <cstddef>

namespace rovlog {

// Advice only, that the size bytes at bytes (aligned to a huge page) be backed with
// huge pages; small pages serve as well.
void advise_huge_pages(char* bytes, std::size_t size);

} // namespace rovlog
