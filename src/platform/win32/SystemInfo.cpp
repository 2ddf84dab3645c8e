// Facts about the Windows machine and its user, from the system itself.
#include "platform/win32/WindowsSupport.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/SystemInfo.h"
#include "platform/win32/WideText.h"

namespace tw::platform {

namespace {

using win32::UniqueKernelHandle;

// A block of token information, aligned for the records it holds; empty when the token cannot be read.
std::vector<uint64_t> ReadProcessToken(TOKEN_INFORMATION_CLASS kind) {
    // The token handle is owned by `token` from the next line on, so it is closed on every return
    // path, including the failing ones.
    HANDLE handle = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_READ, &handle)) return {};
    const UniqueKernelHandle token(handle);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
    // The first GetTokenInformation call, with no buffer, only reports the size in bytes. Rounding
    // that up to whole uint64_t elements keeps the records aligned: 44 bytes gives 6 elements, 48
    // bytes. If the size query fails, size stays 0 and the block is empty.
    std::vector<uint64_t> block((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    // An empty block doubles as the failure answer, so callers test `empty()` rather than a
    // separate flag.
    if (block.empty() || !::GetTokenInformation(token.Get(), kind, block.data(), size, &size)) return {};
    return block;
}

// The administrators group S-1-5-32-544 among the token's groups. A group that only denies access (the
// administrator's filtered token under user account control) grants no rights.
bool HoldsAdministrators(const TOKEN_GROUPS& groups) {
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Two sub-authorities build the built-in administrators SID. It is allocated by the system,
    // and is freed after the search whether or not a match was found.
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                    0, 0, 0, 0, 0, &administrators))
        return false;
    bool found = false;
    // The loop stops at the first usable match. A deny-only entry with the same SID leaves `found`
    // false and the search goes on.
    for (DWORD i = 0; i < groups.GroupCount && !found; ++i)
        found = !(groups.Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) &&
                ::EqualSid(groups.Groups[i].Sid, administrators);
    ::FreeSid(administrators);
    return found;
}

// RtlGetVersion tells the real version, where GetVersionEx tells programs without a compatibility
// manifest an older one. It is found in ntdll, which the program does not import.
std::optional<OsVersionInfo> RealVersion() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    // GetModuleHandleA does not load ntdll; it only finds it. A missing export gives a null
    // pointer, which sends GetVersionEx to its fallback. The detour through `void (*)()` converts
    // the FARPROC to the real function type.
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // RtlGetVersion answers an NTSTATUS, where 0 means success.
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) return std::nullopt;
    return OsVersionInfo{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
                         win32::NarrowText(info.szCSDVersion)};
}

// EnumSystemLocalesA's callback takes no context argument, so the target vector is handed over
// through this pointer. It is per thread, so enumerations on two threads do not share it.
thread_local std::vector<uint32_t>* localesFound = nullptr;

BOOL CALLBACK AddLocale(LPSTR lcidText) {
    // The locale arrives as hexadecimal text, so "00000409" becomes 0x409, that is 1033. Answering
    // TRUE asks for the next locale.
    localesFound->push_back(uint32_t(std::strtoul(lcidText, nullptr, 16)));
    return TRUE;
}

} // namespace

OsVersionInfo GetVersionEx() {
    if (auto version = RealVersion()) return *version;
    // In the fallback, GetVersionExA's result is not checked. A failure leaves the
    // zero-initialised fields, giving version 0.0 and an empty service pack text.
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ::GetVersionExA(&info);
    return {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId,
            info.szCSDVersion};
}

std::string GetUserName() {
    char name[257];
    DWORD size = sizeof name;
    // A failure, such as a name longer than the buffer, gives an empty string. On success the
    // buffer holds NUL-terminated text.
    return ::GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string GetComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    // On success `size` holds the length without the NUL, so the name is built from exactly that
    // many characters.
    return ::GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string GetUserSid() {
    const std::vector<uint64_t> block = ReadProcessToken(TokenUser);
    char* text = nullptr;
    if (block.empty() ||
        !::ConvertSidToStringSidA(reinterpret_cast<const TOKEN_USER*>(block.data())->User.Sid, &text))
        return {};
    std::string sid(text);
    ::LocalFree(text);
    return sid;
}

bool IsUserAdmin() {
    const std::vector<uint64_t> block = ReadProcessToken(TokenGroups);
    // An unreadable token counts as not an administrator.
    return !block.empty() && HoldsAdministrators(*reinterpret_cast<const TOKEN_GROUPS*>(block.data()));
}

uint32_t GetUserDefaultLCID() {
    return ::GetUserDefaultLCID();
}

uint32_t GetSystemDefaultLCID() {
    return ::GetSystemDefaultLCID();
}

std::vector<uint32_t> EnumSystemLocales() {
    std::vector<uint32_t> locales;
    // The callback runs only while EnumSystemLocalesA is running, so the pointer is set just
    // before the call and cleared just after it.
    localesFound = &locales;
    ::EnumSystemLocalesA(AddLocale, LCID_INSTALLED);
    localesFound = nullptr;
    return locales;
}

ScreenInfo GetScreenInfo() {
    ScreenInfo screen{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), 0};
    if (const HDC display = ::GetDC(nullptr)) {
        // The depth is bits per pixel times colour planes, e.g. 32 × 1 = 32. If GetDC fails, the
        // depth stays 0.
        screen.colorDepth = ::GetDeviceCaps(display, BITSPIXEL) * ::GetDeviceCaps(display, PLANES);
        ::ReleaseDC(nullptr, display);
    }
    return screen;
}

uint32_t GetLogicalDrives() {
    return ::GetLogicalDrives();
}

uint32_t GetDriveType(const std::string& root) {
    return ::GetDriveTypeA(root.c_str());
}

std::string GetWindowsDirectory() {
    // GetWindowsDirectoryA answers a UINT, which the lambda turns into the DWORD that
    // CallForString compares against its buffer size.
    return win32::CallForString(
        [](char* text, DWORD size) { return DWORD(::GetWindowsDirectoryA(text, size)); });
}

std::string GetSystemDirectory() {
    return win32::CallForString(
        [](char* text, DWORD size) { return DWORD(::GetSystemDirectoryA(text, size)); });
}

std::string GetTempPath() {
    // GetTempPathA takes the size before the buffer, the reverse of the other two calls, and the
    // lambda reorders the arguments.
    return win32::CallForString([](char* text, DWORD size) { return ::GetTempPathA(size, text); });
}

} // namespace tw::platform
