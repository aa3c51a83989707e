// rovlog: converts a position-fix file into ROV log records, one per line.

#include "convert.hpp"
#include "fd_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ROVLOG_VERSION
#define ROVLOG_VERSION "unknown"
#endif

namespace {

constexpr char usage_line[] = "usage: rovlog FIXFILE ROVLOGFILE\n";

constexpr char help_text[] =
    "usage: rovlog FIXFILE ROVLOGFILE\n"
    "\n"
    "Converts FIXFILE, a text file of position fixes (one per line: fix number,\n"
    "latitude, longitude, easting, northing, distance, separated by commas), into\n"
    "ROVLOGFILE, one 34-field ROV log record per line read. A line that does not\n"
    "supply every field repeats the values of the lines before it. ROVLOGFILE is\n"
    "created, or replaced if it exists.\n";

int report(const char* what, const char* path, const char* reason) {
  std::fprintf(stderr, "%s %s: %s\n", what, path, reason);
  return 1;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help_text, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("rovlog " ROVLOG_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc < 3) {
    std::fputs(usage_line, stderr);
    return 2;
  }
  const char* in_path = argv[1];
  const char* out_path = argv[2];

  // The fix file is opened first: an input path that fails must not cost the
  // existing contents of the output path.
  const int infd = open(in_path, O_RDONLY | O_CLOEXEC);
  if (infd < 0) return report("unable to open input file", in_path, std::strerror(errno));
  struct stat in_st;
  if (fstat(infd, &in_st) != 0)
    return report("unable to open input file", in_path, std::strerror(errno));
  if (S_ISDIR(in_st.st_mode))
    return report("unable to open input file", in_path, std::strerror(EISDIR));

  // Opened without truncation, so that the input itself is never emptied through a
  // second name for it; emptied only once known to be another file.
  const int outfd = open(out_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (outfd < 0) return report("unable to open output file", out_path, std::strerror(errno));
  struct stat out_st;
  if (fstat(outfd, &out_st) != 0)
    return report("unable to open output file", out_path, std::strerror(errno));
  if (S_ISREG(in_st.st_mode) && same_file(in_st, out_st))
    return report("unable to open output file", out_path, "it is the input file");
  if (S_ISREG(out_st.st_mode) && ftruncate(outfd, 0) != 0)
    return report("unable to open output file", out_path, std::strerror(errno));

  rovlog::fd_stream in = rovlog::make_fd_stream(infd);
  rovlog::fd_stream out = rovlog::make_fd_stream(outfd);
  const rovlog::convert_result result = rovlog::convert_stream(
      rovlog::as_source(in), rovlog::as_sink(out), {.background_writes = true});
  close(infd);
  const int close_error = close(outfd) == 0 ? 0 : errno;

  switch (result.status) {
  case rovlog::convert_status::read_failed:
    return report("unable to read input file", in_path, std::strerror(result.error));
  case rovlog::convert_status::write_failed:
    return report("unable to write output file", out_path, std::strerror(result.error));
  case rovlog::convert_status::ok:
    break;
  }
  if (close_error != 0)
    return report("unable to write output file", out_path, std::strerror(close_error));
  return 0;
}
