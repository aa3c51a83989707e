// The floor of a conversion's wall time: writes as many bytes as a file holds to an
// output as a converter must (created or emptied, written in blocks of the
// converter's size, closed), and prints the wall time of that alone, from opening
// the output to closing it, and the writing thread's CPU time in its writes alone:
// "WALL_S WRITES_CPU_S". What the bytes are does not change the cost; they are the
// file's first block, repeated.
//
// The bytes may be written from three kinds of buffer:
//   (default) one buffer, filled once before the clock starts: the floor;
//   -b N      N buffers in turn, each filled anew just before it is written, as the
//             converter's slots are, by a worker that writes what it has just made;
//   -b N -t   N buffers in turn, filled by a second thread at most N ahead, as a
//             converting worker hands its records to the worker that writes them.
// usage: write_floor [-b BUFFERS [-t]] BYTESFILE OUTFILE
#include "clock.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The block size of the converter's writes.
constexpr std::size_t write_block = std::size_t{768} << 10;

// Blocks filled by one thread and written by another, in order, at most
// buffers.size() filled and not yet written.
struct hand_off {
  std::mutex lock;
  std::condition_variable changed;
  std::size_t filled = 0;
  std::size_t written = 0;
};

double thread_cpu() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void fill(std::vector<char>& buffer, const std::vector<char>& block) {
  std::memcpy(buffer.data(), block.data(), block.size());
}

} // namespace

int main(int argc, char** argv) {
  std::size_t buffer_count = 0; // 0: the one buffer, filled once
  bool other_thread = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    const std::string_view option = argv[arg];
    if (option == "-b" && arg + 1 < argc) {
      buffer_count = std::strtoul(argv[++arg], nullptr, 10);
    } else if (option == "-t") {
      other_thread = true;
    } else {
      break;
    }
  }
  if (argc - arg != 2 || (other_thread && buffer_count == 0)) {
    std::fputs("usage: write_floor [-b BUFFERS [-t]] BYTESFILE OUTFILE\n", stderr);
    return 2;
  }
  const char* const bytes_path = argv[arg];
  const char* const out_path = argv[arg + 1];
  struct stat st;
  std::FILE* in = std::fopen(bytes_path, "rb");
  if (!in || fstat(fileno(in), &st) != 0) {
    std::perror(bytes_path);
    return 1;
  }
  const auto total = static_cast<std::size_t>(st.st_size);
  std::vector<char> block(write_block);
  const std::size_t got = std::fread(block.data(), 1, block.size(), in);
  std::fclose(in);
  if (got == 0) return 0;
  for (std::size_t i = got; i < block.size(); ++i) block[i] = block[i % got];
  // The floor writes from the block itself. Other buffers are touched before the
  // clock starts, so that their page faults are not timed: only where their bytes
  // are when they are written differs.
  std::vector<std::vector<char>> buffers;
  buffers.reserve(buffer_count);
  for (std::size_t i = 0; i < buffer_count; ++i) {
    buffers.emplace_back(write_block);
    fill(buffers.back(), block);
  }
  const std::size_t blocks = (total + write_block - 1) / write_block;

  hand_off hand;
  std::thread filler;
  const double start = bench::now();
  const int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(out_path);
    return 1;
  }
  if (other_thread) {
    filler = std::thread([&] {
      for (std::size_t i = 0; i < blocks; ++i) {
        {
          std::unique_lock<std::mutex> guard(hand.lock);
          hand.changed.wait(guard, [&] { return i - hand.written < buffers.size(); });
        }
        fill(buffers[i % buffers.size()], block);
        {
          std::lock_guard<std::mutex> guard(hand.lock);
          hand.filled = i + 1;
        }
        hand.changed.notify_all();
      }
    });
  }
  double writes_cpu = 0;
  for (std::size_t i = 0, at = 0; at < total; ++i) {
    std::vector<char>& buffer = buffer_count == 0 ? block : buffers[i % buffer_count];
    if (other_thread) {
      std::unique_lock<std::mutex> guard(hand.lock);
      hand.changed.wait(guard, [&] { return hand.filled > i; });
    } else if (buffer_count != 0) {
      fill(buffer, block);
    }
    const std::size_t size = std::min(buffer.size(), total - at);
    const double writes_start = thread_cpu();
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = write(fd, buffer.data() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        std::perror(out_path);
        std::exit(1); // the filler may wait for this block: no return through it
      }
      done += static_cast<std::size_t>(n);
    }
    writes_cpu += thread_cpu() - writes_start;
    at += size;
    if (other_thread) {
      {
        std::lock_guard<std::mutex> guard(hand.lock);
        hand.written = i + 1;
      }
      hand.changed.notify_all();
    }
  }
  const bool closed = close(fd) == 0;
  const double wall = bench::now() - start;
  if (filler.joinable()) filler.join();
  if (!closed) {
    std::perror(out_path);
    return 1;
  }
  std::printf("%.4f %.4f\n", wall, writes_cpu);
  return 0;
}
