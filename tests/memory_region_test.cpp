// The shares of a region: each on a cache line of its own and followed by a gap,
// which AddressSanitizer builds mark unaddressable, with the region's unused end,
// so that a write past a buffer is caught as past a buffer allocated on its own.

#include "memory_region.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ROVLOG_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROVLOG_TEST_ASAN 1
#endif
#endif
#ifdef ROVLOG_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

TEST(MemoryRegion, EachShareStandsApartBehindAGap) {
  constexpr std::size_t line = 64;
  for (const std::size_t n : {std::size_t{1}, line - 1, line, line + 1, std::size_t{4096}}) {
    rovlog::memory_region region = rovlog::make_region(3 * rovlog::region_share(n), nullptr);
    char* const first = rovlog::take_share(region, n);
    char* const second = rovlog::take_share(region, n);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % line, 0u) << n << " bytes";
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % line, 0u) << n << " bytes";
    EXPECT_GE(static_cast<std::size_t>(second - first), n + line) << n << " bytes: no gap";
#ifdef ROVLOG_TEST_ASAN
    EXPECT_EQ(__asan_region_is_poisoned(first, n), nullptr) << n << " bytes";
    EXPECT_TRUE(__asan_address_is_poisoned(first + n)) << "the byte past " << n << " bytes";
    EXPECT_TRUE(__asan_address_is_poisoned(second - 1)) << "the gap before the next share";
    EXPECT_TRUE(__asan_address_is_poisoned(second + n)) << "the region's unused end";
#endif
  }
}

} // namespace
