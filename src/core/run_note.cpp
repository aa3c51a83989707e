// The note on the lines that gave no whole fix; see the header.

#include "run_note.hpp"

#include <algorithm>
#include <cstdint>

namespace rovlog {

namespace {

// "1", "1 and 22", "1, 5 and 9", "1, 5, 9 and 17 more".
std::string line_list(const line_counts& counts) {
  // Only the first partial_lines_named numbers are read from first_partial, however large the
  // count; a count of zero gives an empty list.
  const std::uint64_t named = std::min<std::uint64_t>(counts.partial, partial_lines_named);
  std::string list;
  for (std::uint64_t i = 0; i < named; ++i) {
    // A complete list joins its last number with "and"; a cut one keeps the comma, since "and"
    // then goes before the count of the rest.
    if (i > 0) list += i + 1 == named && counts.partial == named ? " and " : ", ";
    list += std::to_string(counts.first_partial[i]);
  }
  // With 20 partial lines and 3 named, this adds " and 17 more".
  if (counts.partial > named) list += " and " + std::to_string(counts.partial - named) + " more";
  return list;
}

} // namespace

// The count is tested first, so that first_partial[0] is read only when a line was recorded.
bool first_line_partial(const line_counts& counts) {
  return counts.partial > 0 && counts.first_partial[0] == 1;
}

std::string no_whole_fix_summary(const line_counts& counts) {
  return std::to_string(counts.partial) + " of " + std::to_string(counts.lines) +
         (counts.lines == 1 ? " line" : " lines") + " gave no whole fix (" +
         (counts.partial == 1 ? "line " : "lines ") + line_list(counts) + ")";
}

std::string no_whole_fix_repeats(const line_counts& counts) {
  const bool one = counts.partial == 1;
  std::string text =
      std::string(one ? "Its record repeats" : "Their records repeat") + " values of earlier lines";
  if (first_line_partial(counts)) text += " (zero where none set them)";
  return text;
}

std::string no_whole_fix_text(const line_counts& counts) {
  std::string repeats = no_whole_fix_repeats(counts);
  repeats[0] = 't'; // "Its" or "Their", within the sentence
  return no_whole_fix_summary(counts) + "; " + repeats;
}

} // namespace rovlog
