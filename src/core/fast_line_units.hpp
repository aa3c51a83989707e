#pragma once
// The fast path's kernels, one for each vector unit a build has, each the
// convert_fast_lines of fast_line.hpp for its unit (fast_line_kernel.hpp, built by
// fast_line_avx2.cpp, fast_line_sse42.cpp, fast_line_neon.cpp and, for the browser
// page, fast_line_wasm.cpp); fast_line.cpp chooses among them.

#include "byte_io.hpp"
#include "fix_record.hpp"

#include <cstdint>

namespace rovlog::fast_units {

namespace avx2 {
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines);
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base);
} // namespace avx2
namespace sse42 {
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines);
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base);
} // namespace sse42
namespace neon {
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines);
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base);
} // namespace neon
namespace wasm {
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines);
const char* convert_fast_lines(const char* p, const char* end, fix_record& rec, out_buffer& out,
                               std::uint64_t& lines, line_values* values, const char* base);
} // namespace wasm

} // namespace rovlog::fast_units
