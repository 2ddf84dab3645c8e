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

} // namespace

std::unique_ptr<DynamicLibrary> LoadLibraryEx(std::string_view path, uint32_t flags) {
    HMODULE module = ::LoadLibraryExA(win32::CString(path).c_str(), nullptr, flags);
    if (!module) return win32::FailWith(LoadFailure(::GetLastError())), nullptr;
    return std::make_unique<WindowsLibrary>(module);
}

// Windows images are recognised by their headers where they are used; Windows has no other kind.
bool IsHostProgramImage(std::string_view /*path*/) {
    return false;
}

} // namespace tw::platform
