// Systems without Linux's madvise hint: no advice.

#include "system_hooks.hpp"

namespace rovlog {

void advise_huge_pages(char*, std::size_t) {}

} // namespace rovlog
