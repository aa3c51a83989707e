// The floor of a conversion's wall time: writes as many bytes as a file holds to an
// output as a converter must (created or emptied, written in blocks of the
// converter's size from one buffer kept in cache, closed), and prints the wall time
// of that alone, from opening the output to closing it: "WALL_S". The buffer holds
// the file's first block, repeated; what the bytes are does not change the cost.
// usage: write_floor BYTESFILE OUTFILE
#include "clock.hpp"
#include <algorithm>
#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The block size of the converter's writes.
constexpr std::size_t write_block = std::size_t{768} << 10;

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write_floor BYTESFILE OUTFILE\n", stderr);
    return 2;
  }
  struct stat st;
  std::FILE* in = std::fopen(argv[1], "rb");
  if (!in || fstat(fileno(in), &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const auto total = static_cast<std::size_t>(st.st_size);
  std::vector<char> block(write_block);
  const std::size_t got = std::fread(block.data(), 1, block.size(), in);
  std::fclose(in);
  if (got == 0) return 0;
  for (std::size_t i = got; i < block.size(); ++i) block[i] = block[i % got];

  const double start = bench::now();
  const int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  for (std::size_t at = 0; at < total;) {
    const std::size_t size = std::min(block.size(), total - at);
    const ssize_t n = write(fd, block.data(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror(argv[2]);
      return 1;
    }
    at += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::printf("%.4f\n", bench::now() - start);
  return 0;
}
