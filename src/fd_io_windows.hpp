#pragma once
// What the Windows files share of fd_io: UTF-8 paths widened for the system, wide
// text narrowed to UTF-8, and Windows error codes as errno values.

#include <string>
#include <string_view>

namespace rovlog {

// A UTF-8 path as Windows takes it; empty when it is not UTF-8.
std::wstring widen(std::string_view utf8);

// The UTF-8 of a NUL-terminated wide string; empty when it cannot be converted.
std::string narrow(const wchar_t* wide);

// The errno value for a Windows error code (GetLastError).
int errno_of(unsigned long error);

} // namespace rovlog
