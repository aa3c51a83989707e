// The help text's parts for Windows: cmd syntax, /?, and the files that the zip
// puts beside rovlog.exe.

#include "help_text.hpp"

namespace rovlog::help {

const char options[] = "--help | -h | /? | --version";
const char streams[] = "";
const char loop[] =
    "Many files (cmd), each FILE.txt into FILE.rov.log, none after a failure:\n"
    "  ver >nul\n"
    "  for %f in (*.txt) do @if not errorlevel 1 rovlog.exe \"%f\" \"%~nf.rov.log\"\n"
    "Or drop fix files on rovlog.exe in Explorer: each FILE.txt becomes FILE.rov.log.\n";
const char manual[] = "Full manual: rovlog.html, beside rovlog.exe.\n";
const char page[] = "In a browser, with nothing installed: rovlog-web.html, beside rovlog.exe.\n";
const char* const other_help = "/?";
// cmd and PowerShell pass a wildcard on as it is; Windows cannot open such a name.
const char wildcard_hint[] = "Windows does not expand wildcards: convert many files with a loop, "
                             "as the manual beside rovlog.exe shows.\n";

// The zip holds the page beside rovlog.exe, which the text above names.
std::string installed_page() {
  return {};
}

} // namespace rovlog::help
