// The new file and its rename on Windows.

#include "replace_file_system.hpp"

#include "ending_signals.hpp"
#include "fd_io_windows.hpp"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

namespace rovlog {

using namespace replace_system;

const char replace_system::path_separators[] = "\\/:";

std::uint64_t replace_system::process_id() {
  return GetCurrentProcessId();
}

std::size_t replace_system::name_limit(const std::string&) {
  return 255;
}

// A new file gets the access control list its directory hands down, wider than the
// old log's wherever its owner narrowed that: the old list is copied, and kept from
// the directory's inheritance if it was. The new file keeps the owner it was made
// with (another takes a privilege). A list that cannot be copied is replaced by one
// for the owner alone, so that the new log grants no one what the old one denied.
lost_attributes replace_system::take_attributes(const new_file& file) {
  lost_attributes lost;
  if (file.old.error != 0) return lost;
  std::wstring to = widen(file.path);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetNamedSecurityInfoW(widen(file.target).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, &dacl, nullptr, &sd) == ERROR_SUCCESS &&
      GetSecurityDescriptorControl(sd, &control, &revision) != 0) {
    const DWORD protection = (control & SE_DACL_PROTECTED) != 0
                                 ? PROTECTED_DACL_SECURITY_INFORMATION
                                 : UNPROTECTED_DACL_SECURITY_INFORMATION;
    lost.acl =
        SetNamedSecurityInfoW(to.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection,
                              nullptr, nullptr, dacl, nullptr) != ERROR_SUCCESS;
  } else {
    lost.acl = true;
  }
  LocalFree(sd);
  PSECURITY_DESCRIPTOR owner_only = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  if (lost.acl &&
      ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                           &owner_only, nullptr) != 0 &&
      GetSecurityDescriptorDacl(owner_only, &present, &dacl, &defaulted) != 0)
    SetNamedSecurityInfoW(to.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, dacl, nullptr);
  LocalFree(owner_only);
  return lost;
}

new_file create_beside(const std::string& target, const file_state& old) {
  handle_ending_signals();
  new_file file;
  file.old = old;
  file.target = target;
  // In place of a file, private until it takes that file's list once whole, as on
  // POSIX systems: no one else can open it, and keep the handle, while it is written.
  PSECURITY_DESCRIPTOR owner_only = nullptr;
  SECURITY_ATTRIBUTES security = {sizeof security, nullptr, FALSE};
  if (old.error == 0 && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &owner_only, nullptr) != 0)
    security.lpSecurityDescriptor = owner_only;
  const std::string stem = partial_stem(target);
  const std::uint64_t seed = run_seed();
  for (int i = 0; i < name_tries; ++i) {
    file.path = stem + random_suffix(seed + static_cast<std::uint64_t>(i));
    const std::wstring wide = widen(file.path);
    // Shared for deletion, so that a console event can remove it while it is open.
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &security,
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
    break;
  }
  LocalFree(owner_only);
  if (file.fd < 0) file.path.clear();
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

int replace_system::delete_new_file(new_file& file) {
  return DeleteFileW(widen(file.path).c_str()) != 0 ? 0 : errno_of(GetLastError());
}

} // namespace rovlog
