// Where a big file's conversion spends its time, worker by worker: converts FIXFILE
// into OUTFILE (removed and created anew) as the program converts a large input, with the
// pipeline's own clocks read at each step, and prints a Markdown table of each
// worker's CPU time in reading, converting and writing, its waits and page faults.
// usage: profile FIXFILE OUTFILE

#include "clock.hpp"
#include "convert.hpp"
#include "fd_io.hpp"
#include "system_hooks.hpp"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: profile FIXFILE OUTFILE\n", stderr);
    return 2;
  }
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Removed, not emptied, so that freeing an earlier output is not timed.
  unlink(argv[2]);
  const double start = bench::now();
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  rovlog::convert_profile profile;
  rovlog::convert_options options = rovlog::options_for_input(false, 0);
  options.profile = &profile;
  options.hooks = rovlog::system_hooks();
  rovlog::descriptor source = rovlog::make_descriptor(in);
  rovlog::descriptor sink = rovlog::make_descriptor(out);
  const rovlog::convert_result result =
      rovlog::convert_stream(rovlog::fd_source(source), rovlog::fd_sink(sink), options);
  if (result.status != rovlog::convert_status::ok || close(out) != 0) {
    std::fprintf(stderr, "profile: the conversion failed\n");
    return 1;
  }
  const double wall = bench::now() - start;
  std::printf("| worker | read | convert | write | other | CPU | waiting | wall | faults | "
              "blocks converted | written | of them converted by another |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  const auto ms = [](double s) { return s * 1000; };
  for (std::size_t i = 0; i < profile.workers.size(); ++i) {
    const rovlog::worker_profile& w = profile.workers[i];
    const double cpu = w.read_cpu + w.convert_cpu + w.write_cpu + w.other_cpu;
    std::printf(
        "| %zu%s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %ld | %llu | %llu | %llu |\n",
        i, i == 0 ? " (calling thread)" : "", ms(w.read_cpu), ms(w.convert_cpu), ms(w.write_cpu),
        ms(w.other_cpu), ms(cpu), ms(w.wait_wall), ms(w.total_wall), w.faults,
        static_cast<unsigned long long>(w.blocks), static_cast<unsigned long long>(w.writes),
        static_cast<unsigned long long>(w.blocks_ahead));
  }
  std::printf(
      "\ntimes in ms; the conversion's wall from opening the output to closing it: %.1f ms\n",
      ms(wall));
  return 0;
}
