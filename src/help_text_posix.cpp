// The help text's parts for Linux and the other POSIX systems: shell syntax, the
// descriptors' names, man, and the browser page found where an install put it.

#include "help_text.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include <unistd.h>

namespace rovlog::help {

const char options[] = "--help | -h | --version";
const char streams[] = " /dev/stdin and\n/dev/stdout mean the standard input and output.";
// break alone would leave the loop with status 0: $f, emptied after each file
// converted, names the one that failed and makes the status 1.
const char loop[] =
    "Many files, each FILE.txt into FILE.rov.log, stopping at the first failure\n"
    "with status 1 and $f naming the file:\n"
    "  for f in *.txt; do rovlog \"$f\" \"${f%.txt}.rov.log\" || break; f=; done; [ -z \"$f\" ]\n";
const char manual[] = "Full manual: man rovlog (in the source tree: man -l man/rovlog.1)\n";
const char page[] = "In a browser, with nothing installed: rovlog-web.html, in the Debian package\n"
                    "rovlog-web (/usr/share/rovlog/rovlog-web.html); in a source tree,\n"
                    "cmake --workflow --preset web builds it.\n";
const char* const other_help = nullptr;
const char wildcard_hint[] = ""; // the shell expands them

std::string installed_page() {
  // /proc/self/exe is Linux's; elsewhere the page is not looked for.
  std::array<char, 4096> exe{};
  const ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  if (n <= 0 || static_cast<std::size_t>(n) == exe.size()) return {};
  std::string_view dir(exe.data(), static_cast<std::size_t>(n));
  for (int up = 0; up < 2; ++up) { // PREFIX/bin/rovlog to PREFIX
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string_view::npos) return {};
    dir = dir.substr(0, slash);
  }
  std::string path = std::string(dir) + "/share/rovlog/rovlog-web.html";
  return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

} // namespace rovlog::help
