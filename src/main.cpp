// rovlog: converts a position-fix file into ROV log records, one per line.

#include "convert.hpp"
#include "fd_io.hpp"
#include "utf16_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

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
    "created, or emptied and rewritten if it exists.\n";

int report(const char* what, const char* path, const char* reason) {
  const std::string line = std::string(what) + ' ' + path + ": " + reason + '\n';
  rovlog::write_text(2, line); // a diagnostic that cannot be written has nowhere to go
  return 1;
}

int print(const char* text) {
  return rovlog::write_text(1, text) == 0 ? 0 : 1;
}

// One worker per core, and at least two so that a write waiting for the disk does
// not stop the conversion; few, as each holds a block of input and its output.
unsigned worker_count() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
}

// argv holds UTF-8 paths.
int run(int argc, char** argv) {
  const rovlog::standard_fds std_fds = rovlog::prepare_io();
  if (std_fds.error != 0) {
    // Standard error may be one of the descriptors that could not be made safe.
    if (!std_fds.closed[2]) report("unable to open", "/dev/null", std::strerror(std_fds.error));
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return print(help_text);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return print("rovlog " ROVLOG_VERSION "\n"
                 "License: MIT <https://opensource.org/licenses/MIT>\n");
  if (argc < 3) {
    rovlog::write_text(2, usage_line);
    return 2;
  }
  const char* in_path = argv[1];
  const char* out_path = argv[2];

  // All the memory of the run is had before the output is opened (and emptied), so
  // that a run without it leaves the output untouched.
  rovlog::fd_stream in = rovlog::make_fd_stream(-1);
  rovlog::fd_stream out = rovlog::make_fd_stream(-1);
  rovlog::utf16_source text;
  rovlog::convert_memory_ptr memory;
  try {
    text = rovlog::make_utf16_source(rovlog::as_source(in));
    memory = rovlog::make_convert_memory({.threads = worker_count()});
  } catch (const std::bad_alloc&) {
    return report("unable to read input file", in_path, std::strerror(ENOMEM));
  }

  const rovlog::opened_files files = rovlog::open_files(in_path, out_path, std_fds);
  switch (files.failed) {
  case rovlog::open_failure::input:
    return report("unable to open input file", in_path, files.reason);
  case rovlog::open_failure::output:
    return report("unable to open output file", out_path, files.reason);
  case rovlog::open_failure::none:
    break;
  }
  in.fd = files.in;
  out.fd = files.out;
  const rovlog::convert_result result =
      rovlog::convert_stream(*memory, rovlog::as_source(text), rovlog::as_sink(out));
  // Both closed before any diagnostic, so that none can reach a data file.
  rovlog::close_fd(files.in);
  const int close_error = rovlog::close_fd(files.out);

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

} // namespace

#ifdef _WIN32
// The wide-character command line, so that any path arrives intact; it is passed on
// as UTF-8, which the file functions take and the diagnostics print.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(std::strlen(arg.c_str()));
    args.push_back(std::move(arg));
  }
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
