// Reads and writes on file descriptors, retried when interrupted and completed when
// short; the standard descriptors readied, the names of inherited descriptors looked
// up, and the two files opened with the checks that keep one from harming the other.
// The system calls themselves are in fd_io_posix.cpp and fd_io_windows.cpp.

#include "fd_io.hpp"

#include "fd_io_system.hpp"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace rovlog {

using namespace fd_system;

namespace {

// Some systems refuse single transfers above INT_MAX bytes.
constexpr std::size_t max_transfer = INT_MAX;

} // namespace

descriptor make_descriptor(int fd) {
  return {fd, system_read, system_write};
}

read_result fd_read(void* stream, char* buf, std::size_t size) {
  auto* s = static_cast<descriptor*>(stream);
  if (size > max_transfer) size = max_transfer;
  for (;;) {
    const long n = s->sys_read(s->fd, buf, size);
    if (n >= 0) return {static_cast<std::size_t>(n), 0};
    if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
  }
}

bool fd_ready(void* stream) {
  return system_ready(static_cast<descriptor*>(stream)->fd);
}

int fd_write_all(void* stream, const char* data, std::size_t size) {
  auto* s = static_cast<descriptor*>(stream);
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

standard_fds prepare_io() {
  standard_fds std_fds;
  for (int fd = 0; fd < 3; ++fd) {
    if (!is_open(fd)) {
      // Normally the lowest free number, fd itself.
      const int null_fd = open_null();
      if (null_fd < 0 || (null_fd != fd && move_fd(null_fd, fd) < 0)) {
        std_fds.error = errno;
        return std_fds;
      }
      if (null_fd != fd) close_fd(null_fd);
      std_fds.closed[fd] = true;
    }
    make_binary(fd);
  }
  ignore_file_size_signal();
  return std_fds;
}

int write_text(int fd, std::string_view text) {
  int error = 0;
  if (write_console(fd, text, error)) return error;
  descriptor s = make_descriptor(fd);
  return fd_write_all(&s, text.data(), text.size());
}

namespace {

constexpr const char* std_names[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};

// N of "/dev/fd/N" or "/proc/self/fd/N": decimal digits without a sign or a leading
// zero, as the system reads them; -1 when the path is not such a name.
int fd_number(const char* path) {
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(path, prefix, n) != 0) continue;
    const char* const digits = path + n;
    const char* const last = digits + std::strlen(digits);
    if (*digits == '0' && last - digits > 1) return -1;
    unsigned fd = 0; // unsigned, so that a minus sign is no number
    const auto [end, error] = std::from_chars(digits, last, fd);
    return error == std::errc{} && end == last && fd <= INT_MAX ? static_cast<int>(fd) : -1;
  }
  return -1;
}

int descriptor_named(const char* path) {
  for (int fd = 0; fd < 3; ++fd)
    if (std::strcmp(path, std_names[fd]) == 0) return fd;
  return has_fd_names ? fd_number(path) : -1;
}

opened_file failure(int error) {
  return {-1, std::strerror(error), error};
}

} // namespace

named_path name_path(const char* path, const standard_fds& std_fds) {
  named_path named{path};
  named.fd = descriptor_named(path);
  if (named.fd >= 0) named.closed = named.fd < 3 ? std_fds.closed[named.fd] : !is_open(named.fd);
  return named;
}

opened_file open_input(const named_path& in) {
  if (in.closed) return failure(EBADF);
  if (in.fd >= 0) return is_directory(in.fd) ? failure(EISDIR) : opened_file{in.fd, nullptr};
  const open_result r = open_path_to_read(in.path);
  if (r.fd < 0) return failure(r.error);
  return {r.fd, nullptr};
}

opened_file open_existing_output(const char* path) {
  const open_result r = open_nonempty_regular(path);
  if (r.fd < 0) return r.error != 0 ? failure(r.error) : opened_file{};
  return {r.fd, nullptr};
}

opened_file open_output(const named_path& out, create_mode create, bool judged_file) {
  if (out.closed) return failure(EBADF);
  if (out.fd >= 0) return {out.fd, nullptr};
  const open_result r = open_path_to_write(out.path, create, judged_file);
  if (r.fd < 0) return failure(r.error);
  return {r.fd, nullptr};
}

} // namespace rovlog
