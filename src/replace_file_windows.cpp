// The new file and its rename on Windows.

#include "replace_file_system.hpp"

#include "ending_signals.hpp"
#include "fd_io_windows.hpp"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace rovlog {

using namespace replace_system;

const char replace_system::path_separators[] = "\\/:";

std::uint64_t replace_system::process_id() {
  return GetCurrentProcessId();
}

std::size_t replace_system::name_limit(const std::string&) {
  return 255;
}

lost_attributes replace_system::take_attributes(const new_file&) {
  return {};
} // a new file's own attributes, as documented

new_file create_beside(const std::string& target, const file_state& old) {
  handle_ending_signals();
  new_file file;
  file.old = old;
  const std::string stem = partial_stem(target);
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = stem + random_suffix(seed + static_cast<std::uint64_t>(i));
    const std::wstring wide = widen(file.path);
    // Shared for deletion, so that a console event can remove it while it is open.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      file.error = errno_of(GetLastError());
      if (file.error == EEXIST) continue;
      break;
    }
    file.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (file.fd < 0) {
      file.error = errno;
      CloseHandle(handle);
      DeleteFileW(wide.c_str());
      break;
    }
    remember_new_file(file.path);
    file.error = 0;
    return file;
  }
  file.path.clear();
  return file;
}

// Another process may hold the log for a moment, so that the rename is refused: another
// run renaming its own log there or judging it, an indexer, a virus scanner. The
// rename is tried again for up to a second (Sleep's pauses last a scheduler tick).
int replace_system::move_over(new_file& file, const std::string& target) {
  const std::wstring from = widen(file.path);
  const std::wstring to = widen(target);
  const ULONGLONG give_up = GetTickCount64() + 1000;
  for (;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
    const DWORD error = GetLastError();
    const bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held || GetTickCount64() >= give_up) return errno_of(error);
    Sleep(2);
  }
}

std::optional<rename_outcome> replace_system::rename_checked(new_file&, const std::string&,
                                                             const file_state&, int&) {
  return std::nullopt;
}

int replace_system::delete_new_file(new_file& file) {
  return DeleteFileW(widen(file.path).c_str()) != 0 ? 0 : errno_of(GetLastError());
}

} // namespace rovlog
