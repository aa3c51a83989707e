#pragma once

#include "fix_record.hpp"
#include "stream_io.hpp"

#include <cstddef>

namespace rovlog {

// The first bytes of a line, where its five commas must be for the fast path, and
// the bytes from its start that convert_fast_line may read (it loads each number 16
// bytes at a time): it takes only lines that start at least fast_line_reach bytes
// before the end of their lines, and reads nothing past that end.
constexpr std::size_t fast_line_window = 64;
constexpr std::size_t fast_line_reach = fast_line_window + 16;

// Whether this build and this processor run convert_fast_line (x86-64 with AVX2);
// elsewhere every line takes the general scanner.
bool fast_line_supported();

// The conversion of a line of the common shape, for lines that start at least
// fast_line_reach bytes before end in the converter's buffer of lines, where every
// line but the last one before end ends in a line feed: a fix number and four reals,
// each an optional '-' and then digits with at most one point (at least one digit,
// at most 15 in a real, no point in the fix number), separated by single commas
// with no white space, the fifth comma within the first fast_line_window bytes. For
// such a line it stores the four shown reals exactly as parse_fix_record_in_buffer
// does, appends the record write_rov_log_record appends for them to out, and
// returns where the next line starts; for any other line it returns nullptr and
// leaves rec and out as they were. Call it only when fast_line_supported().
const char* convert_fast_line(const char* p, const char* end, fix_record& rec, out_buffer& out);

} // namespace rovlog
