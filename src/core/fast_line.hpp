#pragma once
// The fast path for lines of the common shape, which the conversion tries before the
// general scanner and writer where the processor runs it (fast_line_kernel.hpp
// explains it).

#include "byte_io.hpp"
#include "fix_record.hpp"

#include <cstddef>
#include <cstdint>

namespace rovlog {

// The first bytes of a line, where its five commas must be for the fast path, and
// the bytes from its start that convert_fast_lines may read (it loads each number 16
// bytes at a time): it takes only lines that start at least fast_line_reach bytes
// before the end of their lines, and reads nothing past that end.
constexpr std::size_t fast_line_window = 64;
constexpr std::size_t fast_line_reach = fast_line_window + 16;

// Whether this build and this processor run convert_fast_lines (x86-64 with AVX2 or
// SSE4.2, aarch64, WebAssembly with SIMD128); elsewhere every line takes the general
// scanner.
bool fast_line_supported();

// The conversion of lines of the common shape, from p on, for lines that start at
// least fast_line_reach bytes before end in the converter's buffer of lines, where
// every line but the last one before end ends in a line feed: a fix number and four
// reals, each an optional '-' and then digits with at most one point (at least one
// digit, at most 15 in a real, no point in the fix number), separated by single
// commas with no white space, the fifth comma within the first fast_line_window
// bytes. For each such line it appends to out the record write_rov_log_record
// appends for its four shown reals, and it leaves in rec those of the last line it
// takes, exactly as parse_fix_record_in_buffer stores them (rec is unchanged if it
// takes none), and adds the lines it takes to lines. It stops, and returns where, at
// end, at a line it does not take or when out has no room for another record
// without flushing. Call it only when fast_line_supported().
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines);

// The same, also giving the values of each line it takes, as the general scanner
// gives them, in values[0], values[1] and on (line_values::start counted from base):
// for a watch that asks for them. A function of its own, so that the conversion
// that does not ask pays nothing for it.
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base);

} // namespace rovlog
