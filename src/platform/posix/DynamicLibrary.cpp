// Libraries on the emulated machine: ELF shared objects behind Windows file names, loaded with dlopen.
#include "platform/DynamicLibrary.h"
#include "platform/EitherPath.h"

#include <dlfcn.h>

#include <fstream>

#include "platform/Files.h"
#include "platform/SearchPath.h"
#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"

namespace tw::platform {

namespace {

// Owns one dlopen handle and closes it on destruction, so symbols from GetProcAddress stay valid
// only while this object lives.
class HostLibrary final : public DynamicLibrary {
public:
    explicit HostLibrary(void* handle) : handle_(handle) {}
    ~HostLibrary() override { dlclose(handle_); }

    // Looks the symbol up by its exact name; on a miss the last error becomes ERROR_PROC_NOT_FOUND
    // and null is returned.
    void* GetProcAddress(std::string_view name) override {
        void* symbol = dlsym(handle_, std::string(name).c_str());
        if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
        return symbol;
    }

private:
    void* handle_;
};

} // namespace

void RestrictLibrarySearch() {}

// A machine path goes through SearchPath and then the host mapping, and flags are ignored.
// RTLD_NOW makes unresolved symbols fail at load, and RTLD_LOCAL keeps the library's symbols
// private.
std::unique_ptr<DynamicLibrary> LoadLibraryEx(std::string_view path, uint32_t /*flags*/) {
    const std::string full = SearchPath(path);
    if (full.empty()) return SetLastError(ERROR_MOD_NOT_FOUND), nullptr;
    const std::string host = posix::HostPathOf(full);
    if (host.empty()) return nullptr;
    void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return SetLastError(ERROR_BAD_EXE_FORMAT), nullptr;
    return std::make_unique<HostLibrary>(handle);
}

// A host path goes straight to dlopen without the machine's search, and any load failure is
// reported as ERROR_BAD_EXE_FORMAT.
std::unique_ptr<DynamicLibrary> LoadEitherLibrary(std::string_view path) {
    if (IsMachinePath(path)) return LoadLibraryEx(path);
    void* handle = dlopen(std::string(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return SetLastError(ERROR_BAD_EXE_FORMAT), nullptr;
    return std::make_unique<HostLibrary>(handle);
}

// True for ELF binaries and for #! scripts; a file that cannot be opened leaves the bytes zero and
// yields false.
bool IsHostProgramImage(std::string_view path) {
    const std::string host = posix::HostPathOf(path);
    if (host.empty()) return false;
    char magic[4] = {};
    std::ifstream(host, std::ios::binary).read(magic, sizeof magic);
    const std::string_view start(magic, sizeof magic);
    return start == std::string_view("\x7f"
                                     "ELF") ||
           start.starts_with("#!");
}

} // namespace tw::platform
