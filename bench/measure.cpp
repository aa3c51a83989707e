// Runs a command once and prints its wall time, CPU time (user + system) and peak
// resident set size: "WALL_S CPU_S MAXRSS_KB".
// usage: measure [-i STDIN_FILE] [-o STDOUT_FILE] COMMAND [ARG...]

#include "clock.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Forks a child that redirects its standard input and output as asked and becomes the command,
// while the parent waits and takes the resource usage of that child alone from wait4. The wall
// time therefore includes the fork, the redirections and the exec.
int main(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  int i = 1;
  // Options go in pairs; the first argument that isn't one starts the command, whose own options
  // are left alone.
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (std::strcmp(argv[i], "-i") == 0)
      in = argv[i + 1];
    else if (std::strcmp(argv[i], "-o") == 0)
      out = argv[i + 1];
    else
      break;
  }
  if (i >= argc) {
    std::fputs("usage: measure [-i STDIN_FILE] [-o STDOUT_FILE] COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const double start = bench::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 1;
  }
  if (pid == 0) {
    if (in) {
      const int fd = open(in, O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
    }
    if (out) {
      const int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    }
    execvp(argv[i], argv + i);
    // Reached only if execvp fails; _exit ends the child without flushing stdio buffers copied
    // from the parent.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("measure: wait4");
    return 1;
  }
  const double wall = bench::now() - start;
  std::printf("%.4f %.4f %ld\n", wall,
              bench::seconds(usage.ru_utime) + bench::seconds(usage.ru_stime), usage.ru_maxrss);
  // The figures are already printed by now, so a failed command shows only in stderr and the exit
  // status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "measure: %s failed\n", argv[i]);
    return 1;
  }
  return 0;
}
