#pragma once
// What a run's records mean for a person, beyond the log: the note on the lines that
// gave no whole fix, told on a terminal, in the Explorer window and in the page.

#include "convert.hpp"

#include <string>

namespace rovlog {

// What lines that gave no whole fix mean for a run's records, for a person, in
// two parts: "2 of 22 lines gave no whole fix (lines 1 and 22)", naming the first
// few, and "Their records repeat values of earlier lines", with "(zero where none
// set them)" when line 1 is among them, the only case in
// which some value shown was set by no line.
std::string no_whole_fix_summary(const line_counts& counts);
std::string no_whole_fix_repeats(const line_counts& counts);
// Both as one sentence: "2 of 22 lines ... (lines 1 and 22); their records ...".
std::string no_whole_fix_text(const line_counts& counts);
// Whether line 1 is among them: a header, if the file has one.
bool first_line_partial(const line_counts& counts);

} // namespace rovlog
