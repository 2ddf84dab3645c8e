// Resources of the running program, from its own module. The resource compiler links them in on Windows,
// so registering one at run time has nothing to do.
#include "platform/win32/WindowsSupport.h"

#include "platform/Resources.h"

namespace tw::platform {

std::optional<std::string_view> FindResource(std::string_view name, uint32_t type) {
    const HMODULE program = ::GetModuleHandleA(nullptr);
    const HRSRC found = ::FindResourceA(program, win32::CString(name).c_str(), MAKEINTRESOURCEA(type));
    const HGLOBAL loaded = found ? ::LoadResource(program, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;
    return std::string_view(static_cast<const char*>(bytes), ::SizeofResource(program, found));
}

ResourceRegistration::ResourceRegistration(const char*, uint32_t, const void*, std::size_t) {}

} // namespace tw::platform
