#pragma once
// The ending signals held back on POSIX systems; see ending_signals.hpp.

#include <csignal>

namespace rovlog {

// While it lives, the asynchronous ending signals wait, so that none comes between
// the steps of a change to the new file and its name.
struct ending_signals_held {
  sigset_t before;
  ending_signals_held();
  ~ending_signals_held();
  ending_signals_held(const ending_signals_held&) = delete;
  ending_signals_held& operator=(const ending_signals_held&) = delete;
};

} // namespace rovlog
