// The names of files; see the header.

#include "log_name.hpp"

namespace rovlog {

std::size_t file_name_start(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\/:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

std::string log_path_for(std::string_view fix_path) {
  const std::size_t start = file_name_start(fix_path);
  // A name's leading dot starts no extension.
  const std::size_t dot = fix_path.rfind('.');
  const std::size_t end = dot != std::string_view::npos && dot > start ? dot : fix_path.size();
  return std::string(fix_path.substr(0, end)) + ".rov.log";
}

} // namespace rovlog
