#pragma once
// How a fuzz target fails: it says on stderr what differed, in a few lines however
// large the input, and aborts, which libFuzzer and the replay driver both take as the
// input's failure. The replay driver names the input.

#include "first_difference.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_check {

[[noreturn]] inline void fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The report is built only on failure, so `what` is a function giving it: fuzzing
// runs millions of inputs.
template <typename what_fn> void require(bool holds, const char* target, what_fn what) {
  if (!holds) fail(target, what());
}

// Fails unless got == want, with the first differing record or line.
template <typename what_fn>
void require_same(std::string_view got, std::string_view want, const char* target, what_fn what,
                  std::string_view line = "record") {
  if (got != want) fail(target, what() + ": " + first_difference::describe(got, want, line));
}

// Bytes of the input for a report: escaped, and cut short if long.
inline std::string shown(std::string_view bytes) {
  const std::size_t limit = first_difference::shown_bytes;
  return '"' + first_difference::escaped(bytes.substr(0, limit)) + '"' +
         (bytes.size() > limit ? "... (" + std::to_string(bytes.size()) + " bytes)" : "");
}

} // namespace fuzz_check
