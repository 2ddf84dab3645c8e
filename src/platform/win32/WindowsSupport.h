// The one includer of <windows.h> and the other Windows headers: it sets the target version, includes them,
// and undefines their macros that carry the names of the platform interface (CreateFile, GENERIC_READ,
// ERROR_SUCCESS, MessageBox, ...), so that the interface headers, included after this one, declare and use
// their own names. Windows code here calls the A functions by their full names (::CreateFileA).
// It also holds the handle owners and the error helpers that every win32 file shares.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Windows XP: newer functions are looked up at run time where they are used.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif
#ifndef WINVER
#define WINVER 0x0501
#endif

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <sddl.h>
#include <wincrypt.h>
#include <aclapi.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// Names that the platform interface declares itself.
#undef AddFontResource
#undef CREATE_ALWAYS
#undef CREATE_NEW
#undef CSIDL_APPDATA
#undef CSIDL_COMMON_APPDATA
#undef CSIDL_COMMON_DESKTOPDIRECTORY
#undef CSIDL_COMMON_PROGRAMS
#undef CSIDL_COMMON_STARTMENU
#undef CSIDL_COMMON_STARTUP
#undef CSIDL_DESKTOPDIRECTORY
#undef CSIDL_FONTS
#undef CSIDL_LOCAL_APPDATA
#undef CSIDL_NETHOOD
#undef CSIDL_PERSONAL
#undef CSIDL_PROGRAMS
#undef CSIDL_RECENT
#undef CSIDL_SENDTO
#undef CSIDL_STARTMENU
#undef CSIDL_STARTUP
#undef CSIDL_TEMPLATES
#undef CharLower
#undef CharLowerBuff
#undef CharUpper
#undef CharUpperBuff
#undef CompareString
#undef CopyFile
#undef CreateDirectory
#undef CreateFile
#undef CreateMutex
#undef CreateProcess
#undef DEFAULT_CHARSET
#undef DRIVE_CDROM
#undef DRIVE_FIXED
#undef DRIVE_NO_ROOT_DIR
#undef DRIVE_REMOVABLE
#undef DRIVE_UNKNOWN
#undef DeleteFile
#undef ERROR_ACCESS_DENIED
#undef ERROR_ALREADY_EXISTS
#undef ERROR_BADDB
#undef ERROR_BADKEY
#undef ERROR_BAD_EXE_FORMAT
#undef ERROR_BAD_FORMAT
#undef ERROR_BAD_PATHNAME
#undef ERROR_CALL_NOT_IMPLEMENTED
#undef ERROR_CANTOPEN
#undef ERROR_CANTREAD
#undef ERROR_CANTWRITE
#undef ERROR_DIRECTORY
#undef ERROR_DIR_NOT_EMPTY
#undef ERROR_DISK_FULL
#undef ERROR_ENVVAR_NOT_FOUND
#undef ERROR_FILE_EXISTS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_HANDLE_EOF
#undef ERROR_INSUFFICIENT_BUFFER
#undef ERROR_INVALID_DATA
#undef ERROR_INVALID_FUNCTION
#undef ERROR_INVALID_HANDLE
#undef ERROR_INVALID_NAME
#undef ERROR_INVALID_PARAMETER
#undef ERROR_KEY_DELETED
#undef ERROR_KEY_HAS_CHILDREN
#undef ERROR_LOCK_VIOLATION
#undef ERROR_MOD_NOT_FOUND
#undef ERROR_MORE_DATA
#undef ERROR_NOT_ENOUGH_MEMORY
#undef ERROR_NOT_READY
#undef ERROR_NOT_SUPPORTED
#undef ERROR_NO_MORE_FILES
#undef ERROR_NO_MORE_ITEMS
#undef ERROR_PATH_NOT_FOUND
#undef ERROR_PROC_NOT_FOUND
#undef ERROR_READ_FAULT
#undef ERROR_SHARING_VIOLATION
#undef ERROR_SUCCESS
#undef ERROR_WRITE_FAULT
#undef EWX_FORCE
#undef EWX_LOGOFF
#undef EWX_REBOOT
#undef EWX_SHUTDOWN
#undef EnumSystemLocales
#undef ExpandEnvironmentStrings
#undef FILE_ATTRIBUTE_ARCHIVE
#undef FILE_ATTRIBUTE_DIRECTORY
#undef FILE_ATTRIBUTE_HIDDEN
#undef FILE_ATTRIBUTE_NORMAL
#undef FILE_ATTRIBUTE_READONLY
#undef FILE_ATTRIBUTE_REPARSE_POINT
#undef FILE_ATTRIBUTE_SYSTEM
#undef FILE_BEGIN
#undef FILE_CURRENT
#undef FILE_END
#undef FILE_SHARE_DELETE
#undef FILE_SHARE_READ
#undef FILE_SHARE_WRITE
#undef FindFirstFile
#undef FindNextFile
#undef FindResource
#undef GENERIC_READ
#undef GENERIC_WRITE
#undef GetComputerName
#undef GetCurrentDirectory
#undef GetDiskFreeSpaceEx
#undef GetDriveType
#undef GetEnvironmentVariable
#undef GetFileAttributes
#undef GetFileVersionInfo
#undef GetFreeSpace
#undef GetFullPathName
#undef GetLocaleInfo
#undef GetModuleFileName
#undef GetObject
#undef GetShortPathName
#undef GetSystemDirectory
#undef GetTempFileName
#undef GetTempPath
#undef GetUserName
#undef GetVersionEx
#undef GetWindowText
#undef GetWindowsDirectory
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef HWND_BROADCAST
#undef IDABORT
#undef IDCANCEL
#undef IDIGNORE
#undef IDNO
#undef IDOK
#undef IDRETRY
#undef IDYES
#undef INFINITE
#undef INVALID_FILE_ATTRIBUTES
#undef LOAD_WITH_ALTERED_SEARCH_PATH
#undef LOCALE_IDEFAULTANSICODEPAGE
#undef LOCALE_SABBREVLANGNAME
#undef LOCALE_SDATE
#undef LOCALE_SDECIMAL
#undef LOCALE_SLANGUAGE
#undef LOCALE_SSHORTDATE
#undef LoadLibraryEx
#undef MB_ABORTRETRYIGNORE
#undef MB_DEFBUTTON2
#undef MB_DEFBUTTON3
#undef MB_ICONASTERISK
#undef MB_ICONEXCLAMATION
#undef MB_ICONHAND
#undef MB_ICONQUESTION
#undef MB_OK
#undef MB_OKCANCEL
#undef MB_RETRYCANCEL
#undef MB_SETFOREGROUND
#undef MB_TASKMODAL
#undef MB_YESNO
#undef MB_YESNOCANCEL
#undef MOVEFILE_DELAY_UNTIL_REBOOT
#undef MOVEFILE_REPLACE_EXISTING
#undef MessageBox
#undef MoveFile
#undef MoveFileEx
#undef NORM_IGNORECASE
#undef OPEN_ALWAYS
#undef OPEN_EXISTING
#undef OpenMutex
#undef REG_BINARY
#undef REG_DWORD
#undef REG_EXPAND_SZ
#undef REG_MULTI_SZ
#undef REG_NONE
#undef REG_SZ
#undef RT_RCDATA
#undef RT_VERSION
#undef RegCreateKey
#undef RegDeleteKey
#undef RegDeleteValue
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef RemoveDirectory
#undef RemoveFontResource
#undef SHGetPathFromIDList
#undef SHGetSpecialFolderPath
#undef SMTO_ABORTIFHUNG
#undef SW_HIDE
#undef SW_SHOWMAXIMIZED
#undef SW_SHOWMINIMIZED
#undef SW_SHOWMINNOACTIVE
#undef SW_SHOWNORMAL
#undef SearchPath
#undef SendMessage
#undef SendMessageTimeout
#undef SetCurrentDirectory
#undef SetEnvironmentVariable
#undef SetFileAttributes
#undef ShellExecute
#undef ShellExecuteEx
#undef TCI_SRCCODEPAGE
#undef TRUNCATE_EXISTING
#undef VER_PLATFORM_WIN32_NT
#undef VER_PLATFORM_WIN32_WINDOWS
#undef VerQueryValue
#undef WM_FONTCHANGE
#undef WM_QUERYENDSESSION
#undef WM_WININICHANGE

namespace tw::platform::win32 {

// Owns one Windows handle of a kind: Traits names its type, its invalid value and how it is closed.
template <typename Traits> class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        Reset(other.Release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Traits::Invalid(); }
    Handle Release() { return std::exchange(handle_, Traits::Invalid()); }
    void Reset(Handle handle = Traits::Invalid()) {
        if (handle_ != Traits::Invalid()) Traits::Close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Traits::Invalid();
};

// Kernel objects whose failure value is NULL (processes, threads, mutexes, events).
struct KernelTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::CloseHandle(handle); }
};
// Files, whose failure value is INVALID_HANDLE_VALUE.
struct FileTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) { ::CloseHandle(handle); }
};
struct FindTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle handle) { ::FindClose(handle); }
};
struct RegKeyTraits {
    using Handle = HKEY;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::RegCloseKey(handle); }
};
struct ModuleTraits {
    using Handle = HMODULE;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::FreeLibrary(handle); }
};

struct WindowTraits {
    using Handle = HWND;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DestroyWindow(handle); }
};
struct BitmapTraits {
    using Handle = HBITMAP;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle handle) { ::DeleteObject(handle); }
};

using UniqueKernelHandle = UniqueHandle<KernelTraits>;
using UniqueFileHandle = UniqueHandle<FileTraits>;
using UniqueFindHandle = UniqueHandle<FindTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueModule = UniqueHandle<ModuleTraits>;
using UniqueWindow = UniqueHandle<WindowTraits>;
using UniqueBitmap = UniqueHandle<BitmapTraits>;

// COM made ready on the calling thread (a single-threaded apartment, as the shell's extensions expect) for
// the lifetime of the object, and let go again when this object started it.
class ComApartment {
public:
    ComApartment()
        : entered_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (entered_) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_;
};

// A NUL-terminated copy of a view, for the A functions.
inline std::string CString(std::string_view text) {
    return std::string(text);
}

// The text that an A function of the buffer-and-size kind gives: `call(buffer, size)` returns the length it
// wrote (without the NUL), the size it needs (with the NUL) when the buffer is too small, or 0 on failure,
// which gives "" (the last error then says whether the text is empty or missing).
template <typename Call> std::string CallForString(Call call) {
    std::string text(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
        const bool fitted = length < text.size();
        text.resize(length);
        if (fitted) return text;
    }
}

// Makes `code` the calling thread's last error and answers false, for the failure paths of bool functions.
inline bool FailWith(DWORD code) {
    ::SetLastError(code);
    return false;
}

} // namespace tw::platform::win32
