#pragma once
// One region of memory for all the buffers of a run, had at once, so that a run needs
// no more memory once started, and handed out in shares.

#include <cstddef>
#include <memory>

namespace rovlog {

// Frees a region made by make_region.
struct region_free {
  std::size_t size = 0;
  std::size_t alignment = 0;
  void operator()(char* bytes) const noexcept;
};

struct memory_region {
  std::unique_ptr<char[], region_free> bytes;
  char* next = nullptr; // the start of the next share handed out
};

// a + b, or std::bad_alloc where the sum would not fit: the sizes of a region add up
// through this.
std::size_t add_sizes(std::size_t a, std::size_t b);

// What a buffer of n bytes takes of a region: whole cache lines, then a gap of one.
std::size_t region_share(std::size_t n);

// A region of size bytes (the sum of the shares it will hand out), a large one
// given to `advise` (when not null). Throws std::bad_alloc when the memory cannot be
// had.
memory_region make_region(std::size_t size, void (*advise)(char* bytes, std::size_t size));

// Hands out the next share of the region, for a buffer of size bytes.
char* take_share(memory_region& region, std::size_t size);

} // namespace rovlog
