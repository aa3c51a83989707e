#pragma once
// A pipe of the operating system for tests of reads that must not wait. Should a
// test wait on its reading end while the writing end is open, a watchdog closes the
// writing end after a few seconds: the wait ends with the end of input, and the test
// can say what waited instead of hanging.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace os_pipe {

constexpr std::chrono::seconds wait_limit{5};

class watched_pipe {
public:
  watched_pipe() {
    int fds[2];
#ifdef _WIN32
    const bool ok = _pipe(fds, 1 << 16, _O_BINARY) == 0;
#else
    const bool ok = pipe(fds) == 0;
#endif
    if (!ok) {
      ADD_FAILURE() << "no pipe could be made";
      return;
    }
    reader = fds[0];
    writer = fds[1];
    watchdog = std::thread([this] {
      std::unique_lock<std::mutex> guard(lock);
      if (finished.wait_for(guard, wait_limit, [this] { return done; })) return;
      waited_ = writer >= 0;
      close_locked();
    });
  }
  watched_pipe(const watched_pipe&) = delete;
  watched_pipe& operator=(const watched_pipe&) = delete;

  ~watched_pipe() {
    {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
      close_locked();
    }
    finished.notify_one();
    if (watchdog.joinable()) watchdog.join();
    if (reader >= 0) close_fd(reader);
  }

  bool made() const {
    return reader >= 0;
  }
  int read_end() const {
    return reader;
  }

  // Writes all of text; fits the pipe's buffer, so never waits.
  void write(std::string_view text) {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_GE(writer, 0);
    while (!text.empty()) {
#ifdef _WIN32
      const int n = _write(writer, text.data(), static_cast<unsigned>(text.size()));
#else
      const long n = ::write(writer, text.data(), text.size());
#endif
      ASSERT_GT(n, 0) << "a write to the pipe failed";
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void close_writer() {
    std::lock_guard<std::mutex> guard(lock);
    close_locked();
  }

  // Whether the watchdog closed the writing end: something waited on the pipe.
  bool waited() {
    std::lock_guard<std::mutex> guard(lock);
    return waited_;
  }

private:
  static void close_fd(int fd) {
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
  }

  void close_locked() {
    if (writer >= 0) close_fd(writer);
    writer = -1;
  }

  int reader = -1;
  int writer = -1;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool waited_ = false;
  std::thread watchdog;
};

} // namespace os_pipe
