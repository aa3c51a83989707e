// File descriptor streams: short, interrupted and failing reads and writes; whether
// a read of a pipe would wait; the names of inherited descriptors.

#include "fd_io.hpp"

#include "conversion_check.hpp"
#include "os_pipe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Scripted system calls for the descriptor stream. The replaceable calls get only
// the descriptor number, no context, so they find the test's script through a
// pointer that the fixture holds for the length of one test.
class FdStream : public testing::Test {
protected:
  struct script {
    std::vector<long> results; // per call: >0 bytes accepted (capped by the request), <0 -errno
    std::size_t call = 0;
    std::string written;
  };

  // A stream whose calls follow s until the test ends.
  rovlog::descriptor scripted(script& s) {
    current = &s;
    return {-1, scripted_read, scripted_write};
  }

  ~FdStream() override { current = nullptr; }

private:
  static inline script* current = nullptr;

  static long next_result(long after_the_script) {
    const long r = current->call < current->results.size() ? current->results[current->call]
                                                           : after_the_script;
    ++current->call;
    if (r < 0) errno = static_cast<int>(-r);
    return r;
  }

  static long scripted_write(int, const void* buf, std::size_t size) {
    const long r = next_result(1 << 30);
    if (r < 0) return -1;
    const std::size_t n = std::min(static_cast<std::size_t>(r), size);
    current->written.append(static_cast<const char*>(buf), n);
    return static_cast<long>(n);
  }

  static long scripted_read(int, void* buf, std::size_t size) {
    const long r = next_result(0);
    if (r < 0) return -1;
    const std::size_t n = std::min(static_cast<std::size_t>(r), size);
    std::memset(buf, 'x', n);
    return static_cast<long>(n);
  }
};

TEST_F(FdStream, WriteCompletesShortAndInterruptedWrites) {
  script s{{3, -EINTR, 1, -EINTR, -EINTR, 100}, 0, {}};
  rovlog::descriptor fd = scripted(s);
  const std::string data = "0123456789abcdefghij";
  EXPECT_EQ(rovlog::fd_write_all(&fd, data.data(), data.size()), 0);
  EXPECT_TRUE(conversion_check::same_bytes(s.written, data));
}

TEST_F(FdStream, WriteReportsFailureAndNoProgress) {
  script full{{5, -ENOSPC}, 0, {}};
  rovlog::descriptor fd = scripted(full);
  EXPECT_EQ(rovlog::fd_write_all(&fd, "0123456789", 10), ENOSPC);
  EXPECT_EQ(full.written, "01234");
  script stuck{{0}, 0, {}};
  fd = scripted(stuck);
  EXPECT_EQ(rovlog::fd_write_all(&fd, "0123456789", 10), EIO);
}

TEST_F(FdStream, ReadRetriesInterruptedReads) {
  script s{{-EINTR, -EINTR, 7, -EIO}, 0, {}};
  rovlog::descriptor fd = scripted(s);
  char buf[16];
  auto r = rovlog::fd_read(&fd, buf, sizeof buf);
  EXPECT_EQ(r.count, 7u);
  EXPECT_EQ(r.error, 0);
  r = rovlog::fd_read(&fd, buf, sizeof buf);
  EXPECT_EQ(r.error, EIO);
}

// Whether a read of a pipe would wait, told without waiting: it would while the
// pipe is empty and its writer has it open; not while it holds bytes, nor once its
// writer has closed it (the read gives the end).
TEST(FdReady, TellsWhetherAPipeReadWouldWait) {
  os_pipe::watched_pipe pipe;
  ASSERT_TRUE(pipe.made());
  rovlog::descriptor in = rovlog::make_descriptor(pipe.read_end());
  char buf[8];
  EXPECT_FALSE(rovlog::fd_ready(&in)) << "an empty pipe, its writer open";
  pipe.write("ab");
  EXPECT_TRUE(rovlog::fd_ready(&in)) << "a pipe holding bytes";
  EXPECT_EQ(rovlog::fd_read(&in, buf, sizeof buf).count, 2u);
  EXPECT_FALSE(rovlog::fd_ready(&in)) << "a pipe read empty, its writer open";
  pipe.close_writer();
  EXPECT_TRUE(rovlog::fd_ready(&in)) << "an empty pipe, its writer closed";
  const rovlog::read_result end = rovlog::fd_read(&in, buf, sizeof buf);
  EXPECT_EQ(end.count, 0u);
  EXPECT_EQ(end.error, 0);
  EXPECT_FALSE(pipe.waited()) << "fd_ready waited on a pipe whose writer was open";
}

// The names of the descriptors the program was started with, and names that only
// look like them.
TEST(NamePath, TellsDescriptorNamesFromFileNames) {
  rovlog::standard_fds std_fds;
  std_fds.closed[2] = true;
  const struct {
    const char* path;
    int fd;
  } cases[] = {
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev/stderr", 2},
#ifndef _WIN32
      {"/dev/fd/0", 0},
      {"/dev/fd/1", 1},
      {"/proc/self/fd/2", 2},
      {"/dev/fd/63", 63},
      {"/proc/self/fd/2147483647", 2147483647},
      {"/dev/fd/2147483648", -1},
      {"/dev/fd/03", -1},
      {"/dev/fd/", -1},
      {"/dev/fd/+3", -1},
      {"/dev/fd/3x", -1},
      {"/proc/1/fd/3", -1},
#else
      {"/dev/fd/0", -1},
#endif
      {"/dev/stdin/", -1},
      {"dev/stdout", -1},
      {"fixes.txt", -1},
  };
  for (const auto& c : cases) {
    const rovlog::named_path named = rovlog::name_path(c.path, std_fds);
    EXPECT_EQ(named.fd, c.fd) << c.path;
    if (c.fd < 3) {
      EXPECT_EQ(named.closed, c.fd == 2) << c.path;
    }
  }
}

#ifndef _WIN32
// A descriptor above 2 is the inherited one while it is open, and a name for a
// closed one says so.
TEST(NamePath, TellsOpenDescriptorsFromClosedOnes) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const std::string name = "/dev/fd/" + std::to_string(fileno(f));
  EXPECT_FALSE(rovlog::name_path(name.c_str(), {}).closed);
  std::fclose(f);
  EXPECT_TRUE(rovlog::name_path(name.c_str(), {}).closed);
}
#endif

} // namespace
