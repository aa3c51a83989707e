// The buffers of a run lie in one region. A large one (a run with workers) is
// aligned to 2 MiB, which Linux backs with huge pages where it can (asked for with
// madvise, by the system's hook): such a run then takes a few page faults rather
// than one for each 4 KiB page it touches, and a page fault was measured at 10
// microseconds on a virtual machine, some 7 ms of a 50 ms run. A region smaller than
// a huge page is not advised: its first touch would clear a whole huge page for a
// run that needs a few small ones. Each buffer starts on a cache line of its own and
// is followed by a gap, which AddressSanitizer builds mark unaddressable (with the
// region's unused end), so that a write past a buffer is caught there as past a
// buffer allocated on its own.

#include "memory_region.hpp"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ROVLOG_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROVLOG_ASAN 1
#endif
#endif
#ifdef ROVLOG_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace rovlog {
namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t cache_line = 64;

// Marks bytes of the region that a run must not touch, or may, in AddressSanitizer
// builds; else nothing.
void forbid([[maybe_unused]] const char* bytes, [[maybe_unused]] std::size_t size) {
#ifdef ROVLOG_ASAN
  ASAN_POISON_MEMORY_REGION(bytes, size);
#endif
}

void allow([[maybe_unused]] const char* bytes, [[maybe_unused]] std::size_t size) {
#ifdef ROVLOG_ASAN
  ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#endif
}

// n rounded up to a multiple of the power of two `unit`.
std::size_t round_up(std::size_t n, std::size_t unit) {
  return add_sizes(n, unit - 1) & ~(unit - 1);
}

} // namespace

void region_free::operator()(char* bytes) const noexcept {
  allow(bytes, size);
  ::operator delete[](bytes, std::align_val_t{alignment});
}

std::size_t add_sizes(std::size_t a, std::size_t b) {
  std::size_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw std::bad_alloc();
  return sum;
}

std::size_t region_share(std::size_t n) {
  return add_sizes(round_up(n, cache_line), cache_line);
}

memory_region make_region(std::size_t size, void (*advise)(char*, std::size_t)) {
  const std::size_t alignment = size >= huge_page ? huge_page : cache_line;
  size = round_up(size, alignment);
  memory_region region;
  region.bytes = {static_cast<char*>(::operator new[](size, std::align_val_t{alignment})),
                  region_free{size, alignment}};
  if (alignment == huge_page && advise) advise(region.bytes.get(), size);
  forbid(region.bytes.get(), size); // until handed out
  region.next = region.bytes.get();
  return region;
}

char* take_share(memory_region& region, std::size_t size) {
  char* const share = region.next;
  allow(share, size);
  region.next += region_share(size);
  return share;
}

} // namespace rovlog
