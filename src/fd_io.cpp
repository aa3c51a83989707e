#include "fd_io.hpp"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace rovlog {
namespace {

// Some systems refuse single transfers above INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

long system_read(int fd, void* buf, std::size_t size) {
  return ::read(fd, buf, size);
}
long system_write(int fd, const void* buf, std::size_t size) {
  return ::write(fd, buf, size);
}

} // namespace

fd_stream make_fd_stream(int fd) {
  return {fd, system_read, system_write};
}

read_result fd_read(void* stream, char* buf, std::size_t size) {
  auto* s = static_cast<fd_stream*>(stream);
  if (size > max_transfer) size = max_transfer;
  for (;;) {
    const long n = s->sys_read(s->fd, buf, size);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
  }
}

int fd_write_all(void* stream, const char* data, std::size_t size) {
  auto* s = static_cast<fd_stream*>(stream);
  while (size > 0) {
    const long n = s->sys_write(s->fd, data, size > max_transfer ? max_transfer : size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (n == 0) return EIO; // no progress and no reason: do not spin
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

} // namespace rovlog
