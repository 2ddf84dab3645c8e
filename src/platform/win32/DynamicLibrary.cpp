// Libraries on Windows: LoadLibraryExA, GetProcAddress, and FreeLibrary when the library goes.
#include "platform/win32/WindowsSupport.h"

#include "platform/DynamicLibrary.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

class WindowsLibrary final : public DynamicLibrary {
public:
    explicit WindowsLibrary(HMODULE module) : module_(module) {}

    void* GetProcAddress(std::string_view name) override {
        return reinterpret_cast<void*>(::GetProcAddress(module_.Get(), win32::CString(name).c_str()));
    }

private:
    win32::UniqueModule module_;
};

// The two failures the contract tells apart: a file (the library or one it needs) that is not there, and
// one that does not load (not an image, the wrong machine, an initialisation that failed).
uint32_t LoadFailure(DWORD error) {
    const bool missing =
        error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return missing ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
}

// The search flags of systems that can narrow the search (Windows 8, and Windows 7 and Vista with their
// update); older headers lack them.
constexpr DWORD kSearchDllLoadDir = 0x00000100;
constexpr DWORD kSearchSystem32 = 0x00000800;

// Whether SetDefaultDllDirectories took effect for this process.
bool searchNarrowed = false;

template <class Function> Function Kernel32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), name)));
}

// With the search narrowed, the old flag that lets a library find those beside it becomes the new flags
// that say the same: its own folder, then System32.
DWORD SearchFlags(uint32_t flags) {
    if (!searchNarrowed || !(flags & LOAD_WITH_ALTERED_SEARCH_PATH)) return flags;
    return (flags & ~LOAD_WITH_ALTERED_SEARCH_PATH) | kSearchDllLoadDir | kSearchSystem32;
}

} // namespace

void RestrictLibrarySearch() {
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    if (auto setDefault = Kernel32Function<SetDefaultDirectories>("SetDefaultDllDirectories"))
        searchNarrowed = setDefault(kSearchSystem32) != FALSE;
    // Systems without it (XP SP1 and later) can at least take the current folder out of the search.
    if (auto setDirectory = Kernel32Function<SetDirectory>("SetDllDirectoryA");
        !searchNarrowed && setDirectory)
        setDirectory("");
}

std::unique_ptr<DynamicLibrary> LoadLibraryEx(std::string_view path, uint32_t flags) {
    HMODULE module = ::LoadLibraryExA(win32::CString(path).c_str(), nullptr, SearchFlags(flags));
    if (!module) return win32::FailWith(LoadFailure(::GetLastError())), nullptr;
    return std::make_unique<WindowsLibrary>(module);
}

// Windows images are recognised by their headers where they are used; Windows has no other kind.
bool IsHostProgramImage(std::string_view /*path*/) {
    return false;
}

} // namespace tw::platform
