#include "help_text.hpp"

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
const char page[] = "In a browser, with nothing installed: rovlog-web.html (in /usr/share/rovlog\n"
                    "with the Debian package; cmake --workflow --preset web builds it).\n";
const char* const other_help = nullptr;
const char wildcard_hint[] = ""; // the shell expands them

} // namespace rovlog::help
