// The ending signals' handlers on POSIX systems.

#include "ending_signals_posix.hpp"
#include "ending_signals.hpp"

#include <atomic>
#include <cerrno>
#include <pthread.h>
#include <unistd.h>

namespace rovlog {
namespace {

std::atomic<const char*> new_file_name{nullptr};
std::string new_file_narrow; // the name new_file_name points into
std::atomic<bool> log_replaced{false};
constexpr char replaced_note[] =
    "rovlog: ended by a signal once the new log was in place: the log is the new one, whole\n";

extern "C" void remove_and_end(int sig) {
  const int saved = errno;
  if (const char* name = new_file_name.load()) unlink(name);
  // Nothing can be done about a note that cannot be written.
  if (log_replaced.load()) [[maybe_unused]]
    const ssize_t written = write(2, replaced_note, sizeof replaced_note - 1);
  // The default action back (SA_RESETHAND may leave SIGILL and SIGTRAP as they
  // are): raised again, the signal ends the process as it would have, once this
  // handler returns.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  raise(sig);
  errno = saved;
}

// The signals whose default action ends the process and that can be caught, but
// for SIGXFSZ, which the program ignores so that a write past the limit fails.
// Those a fault raises (SIGSEGV and the like) come back by themselves when the
// handler returns; they are never blocked.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Every asynchronous ending signal, the real-time ones among them.
sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : ending_signals) sigaddset(&set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
  return set;
}

// The handler takes a signal only where its action is still the default: one
// ignored at start stays ignored, and one a sanitizer or debugger handles stays
// theirs.
void handle(int sig, const sigset_t& others) {
  struct sigaction old = {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction act = {};
  act.sa_handler = remove_and_end;
  act.sa_flags = static_cast<int>(SA_RESETHAND); // an unsigned constant in glibc
  act.sa_mask = others;                          // the others wait while the new file is removed
  sigaction(sig, &act, nullptr);
}

} // namespace

void handle_ending_signals() {
  const sigset_t others = ending_set();
  for (const int sig : ending_signals) handle(sig, others);
  for (const int sig : fault_signals) handle(sig, others);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, others);
#endif
}

void remember_new_file(const std::string& path) {
  new_file_narrow = path;
  new_file_name.store(new_file_narrow.c_str());
}

void forget_new_file_name() {
  new_file_name.store(nullptr);
  new_file_narrow.clear();
}

void new_file_in_place() {
  new_file_name.store(nullptr);
  log_replaced.store(true);
}

ending_signals_held::ending_signals_held() {
  const sigset_t ending = ending_set();
  pthread_sigmask(SIG_BLOCK, &ending, &before);
}

ending_signals_held::~ending_signals_held() {
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

} // namespace rovlog
