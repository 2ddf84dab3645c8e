// Restart-time renames and the restart request through the Windows API (the NT family: Windows keeps the
// renames in the registry value PendingFileRenameOperations and carries them out while it starts again).
#include "platform/win32/WindowsSupport.h"

#include <atomic>

#include "platform/Files.h"
#include "platform/Restart.h"

namespace tw::platform {

namespace {

std::atomic<bool> restartAsked{false};

// ExitWindowsEx needs the shutdown privilege enabled in the process's token.
bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    const win32::UniqueKernelHandle owner(token);
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
        return false;
    if (!::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) return false;
    // A token without the privilege "succeeds" too, and says so only in the last error.
    return ::GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

} // namespace

bool MoveFileEx(std::string_view from, std::string_view to, uint32_t flags) {
    const std::string source = win32::CString(from), dest = win32::CString(to);
    return ::MoveFileExA(source.c_str(), to.empty() ? nullptr : dest.c_str(), flags);
}

bool ExitWindowsEx(uint32_t flags) {
    if (!EnableShutdownPrivilege()) return false;
    constexpr DWORD kReason =
        SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
    if (!::ExitWindowsEx(flags, kReason)) return false;
    restartAsked = true;
    return true;
}

bool RestartRequested() {
    return restartAsked;
}

} // namespace tw::platform
