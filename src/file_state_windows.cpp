// What a path or a descriptor shows, on Windows.

#include "file_state.hpp"

#include "fd_io_windows.hpp"

#include <cerrno>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace rovlog {
namespace {

// When the query fails, s keeps what state_of put there: one link, no identity and no time.
void fill_identity(HANDLE handle, file_state& s) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return;
  s.links = info.nNumberOfLinks;
  // The two 32-bit halves make one count of 100 ns units: high 1 and low 5 give 4294967301.
  s.modified =
      static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                info.ftLastWriteTime.dwLowDateTime);
  s.id = {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

file_state state_of(const struct _stat64& st) {
  file_state s;
  s.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  s.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.links = 1;
  return s;
}

} // namespace

file_state look_at_path(const char* path) {
  const std::wstring wide = widen(path);
  struct _stat64 st;
  if (wide.empty() || _wstat64(wide.c_str(), &st) != 0)
    return {.error = errno != 0 ? errno : ENOENT};
  file_state s = state_of(st);
  // Access 0 asks for attributes only, and sharing everything avoids a clash with whoever has the
  // file open. Without the backup flag a directory could not be opened.
  const HANDLE handle =
      CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A failed open is no error: kind and size from _wstat64 still stand.
  if (handle != INVALID_HANDLE_VALUE) {
    fill_identity(handle, s);
    CloseHandle(handle);
  }
  return s;
}

file_state look_at_fd(int fd) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0) return {.error = errno};
  file_state s = state_of(st);
  // The handle still belongs to fd, so it is not closed here.
  fill_identity(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), s);
  return s;
}

std::string resolved_path(const char* path) {
  return path;
}

int check_writable(const char* path, const file_state& state) {
  if (state.error != 0) return 0;
  const DWORD attributes = GetFileAttributesW(widen(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass for read-only, so it is ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
             ? EACCES
             : 0;
}

bool may_rename_over(const std::string&, const file_state&) {
  // Windows directories have no sticky bit to check.
  return true;
}

} // namespace rovlog
