// Runs a command once for each input file, as a shell loop over a folder would, and
// prints the loop's wall time and the CPU time (user + system) of all the runs:
// "WALL_S CPU_S". Each run is COMMAND INPUT OUTDIR/NAME.log, NAME being the input's
// file name; the loop stops at the first run that fails.
// usage: run_each OUTDIR COMMAND INPUT...

#include "clock.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: run_each OUTDIR COMMAND INPUT...\n", stderr);
    return 2;
  }
  const std::string outdir = argv[1];
  char* const command = argv[2];
  double cpu = 0;
  const double start = bench::now();
  for (int i = 3; i < argc; ++i) {
    const char* slash = std::strrchr(argv[i], '/');
    std::string out = outdir + '/' + (slash ? slash + 1 : argv[i]) + ".log";
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("run_each: fork");
      return 1;
    }
    if (pid == 0) {
      char* args[] = {command, argv[i], out.data(), nullptr};
      execvp(command, args);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
      std::perror("run_each: wait4");
      return 1;
    }
    cpu += bench::seconds(usage.ru_utime) + bench::seconds(usage.ru_stime);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run_each: %s %s %s failed\n", command, argv[i], out.c_str());
      return 1;
    }
  }
  std::printf("%.4f %.4f\n", bench::now() - start, cpu);
  return 0;
}
