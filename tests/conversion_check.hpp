#pragma once
// What the tests of whole conversions share: comparisons of outputs of any size
// that report the first record or line that differs, never a diff of the whole; a
// comparison of the fast path's record with the general one that names the wrong
// side by the C library's record; and a conversion run under a watchdog, so that
// workers that wait for each other for good fail the test in seconds with a message
// instead of hanging it.

#include "convert.hpp"
#include "first_difference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace conversion_check {

// Success when got == want; else the first differing record, bounded (see
// first_difference::describe).
inline testing::AssertionResult same_records(std::string_view got, std::string_view want) {
  const std::string difference = first_difference::describe(got, want, "record");
  if (difference.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << difference;
}

// The same for text that is not records, such as decoded input: the first differing
// line and byte.
inline testing::AssertionResult same_bytes(std::string_view got, std::string_view want) {
  const std::string difference = first_difference::describe(got, want, "line");
  if (difference.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << difference;
}

// The fast path's record, the general writer's and the C library's, and which of the
// first two is wrong: a fault in the general writer would otherwise read as one of
// the fast path.
inline testing::AssertionResult records_differ(std::string_view fast, std::string_view general,
                                               std::string_view c_library) {
  const bool fast_right = fast == c_library, general_right = general == c_library;
  const char* const wrong = fast_right        ? "the general writer is wrong"
                            : general_right   ? "the fast path is wrong"
                            : fast == general ? "both differ from the C library alike"
                                              : "both are wrong";
  const auto line = [](std::string_view r) {
    return '"' + first_difference::escaped(r.substr(0, first_difference::shown_bytes)) + '"';
  };
  return testing::AssertionFailure()
         << wrong << ", against the C library's record\n  fast      " << line(fast)
         << "\n  general   " << line(general) << "\n  C library " << line(c_library);
}

// Whether the fast path writes the general writer's record; when not, all three
// records and which side is wrong. The two are compared with each other only, so
// that a deliberate change of the record's layout, made in its one place, leaves
// them agreeing.
inline testing::AssertionResult fast_and_general_agree(std::string_view fast,
                                                       std::string_view general,
                                                       std::string_view c_library) {
  if (fast == general) return testing::AssertionSuccess();
  return records_differ(fast, general, c_library);
}

// Whether the fast path and the general writer both write the C library's record;
// when not, all three and which side is wrong.
inline testing::AssertionResult fast_general_and_c_library_agree(std::string_view fast,
                                                                 std::string_view general,
                                                                 std::string_view c_library) {
  if (fast == c_library && general == c_library) return testing::AssertionSuccess();
  return records_differ(fast, general, c_library);
}

// How long a conversion may go without reading or writing anything before the
// watchdog calls it stopped. Converting a block takes milliseconds, even under the
// sanitizers, qemu or Wine.
constexpr std::chrono::seconds stall_limit{5};

struct watched_io {
  rovlog::byte_source source;
  rovlog::byte_sink sink;
  std::atomic<unsigned long> calls{0};
};

inline rovlog::read_result watched_read(void* ctx, char* buf, std::size_t size) {
  auto& w = *static_cast<watched_io*>(ctx);
  ++w.calls;
  return w.source.read(w.source.ctx, buf, size);
}

inline int watched_write(void* ctx, const char* data, std::size_t size) {
  auto& w = *static_cast<watched_io*>(ctx);
  ++w.calls;
  return w.sink.write_all(w.sink.ctx, data, size);
}

// convert_stream, watched: should it neither read nor write for stall_limit, the
// workers wait for each other for good and cannot be stopped, so the test program
// reports that and exits, failing the test that was running.
inline rovlog::convert_result convert(rovlog::byte_source in, rovlog::byte_sink out,
                                      const rovlog::convert_options& options = {}) {
  watched_io io{in, out};
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    unsigned long seen = io.calls;
    auto last_change = std::chrono::steady_clock::now();
    while (!finished.wait_for(guard, std::chrono::milliseconds(250), [&] { return done; })) {
      const unsigned long now = io.calls;
      if (now != seen) {
        seen = now;
        last_change = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - last_change < stall_limit) continue;
      const auto* test = testing::UnitTest::GetInstance()->current_test_info();
      std::fprintf(
          stderr,
          "\n%s.%s: the conversion pipeline stopped making progress: no read or write "
          "for %lld s, after %lu of them (%u threads, read block %zu, write block %zu); its "
          "workers wait for each other for good\n",
          test ? test->test_suite_name() : "?", test ? test->name() : "?",
          static_cast<long long>(stall_limit.count()), now, options.threads, options.read_block,
          options.write_block);
      std::fflush(stderr);
      std::_Exit(3);
    }
  });
  const rovlog::convert_result r =
      rovlog::convert_stream({&io, watched_read}, {&io, watched_write}, options);
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  finished.notify_one();
  watchdog.join();
  return r;
}

} // namespace conversion_check
