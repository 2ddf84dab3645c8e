// COM server registration. A file is a program image when it has the MZ and PE headers; on a machine whose
// programs are of the host's own kind (ELF), those count as program images too, so that the servers it can
// load are registered.
#include "system/nvServerReg.h"

#include <cstring>
#include <optional>

#include "platform/AsciiCase.h"
#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/TypeLib.h"
#include "system/nvFileUtils.h"
#include "system/nvShell.h"

namespace tw::system {

namespace {

using namespace platform;

// DllRegisterServer and DllUnregisterServer return an HRESULT.
using ServerEntry = int32_t (*)();

struct Registration {
    const char* entry;      // the library's export that does it
    const char* switchText; // the program's command-line switch
    bool registers;
};
constexpr Registration kRegister{"DllRegisterServer", "/REGSERVER", true};
constexpr Registration kUnregister{"DllUnregisterServer", "/UNREGSERVER", false};

bool HasPeHeaders(FileHandle& file) {
    char header[64] = {};
    uint32_t read = 0;
    if (!file.Read(header, sizeof header, read) || read < sizeof header || header[0] != 'M' ||
        header[1] != 'Z')
        return false;
    uint32_t peOffset = 0;
    std::memcpy(&peOffset, header + 60, 4); // little-endian on every host the engine runs on
    char signature[4] = {};
    return peOffset != 0 && int64_t(peOffset) < file.Size() &&
           file.Seek(peOffset, FILE_BEGIN) == int64_t(peOffset) && file.Read(signature, 4, read) &&
           read == 4 && std::memcmp(signature, "PE\0\0", 4) == 0;
}

// Whether the file is a program image; nullopt when it cannot be opened (deny write, as it is examined).
std::optional<bool> IsProgramImage(std::string_view path) {
    auto file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!file) return std::nullopt;
    return HasPeHeaders(*file) || IsHostProgramImage(path);
}

// nullopt when the file is no server; otherwise whether its registration succeeded.
std::optional<bool> RegisterAsServer(std::string_view path, const Registration& how) {
    const std::string file(path);
    if (EndsWithText(file, ".exe")) {
        const auto slash = file.rfind('\\');
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
        return RunAndWait(file, how.switchText, SW_HIDE, folder) == 0;
    }
    auto library = LoadLibrarySafe(path, true);
    if (!library) return false;
    // A library that can register itself counts as a server for both directions.
    if (!library->GetProcAddress(kRegister.entry)) return std::nullopt;
    auto entry = reinterpret_cast<ServerEntry>(library->GetProcAddress(how.entry));
    return entry && entry() >= 0;
}

// The help folder is that of the library's help file, when it names one.
bool RegisterAsTypeLibrary(std::string_view path, const Registration& how) {
    const std::string full = GetFullPathName(ExpandEnvironmentStrings(path));
    TypeLibAttr library;
    if (full.empty() || !LoadTypeLib(full, library)) return false;
    if (!how.registers) return UnRegisterTypeLib(library);
    const auto slash = library.helpFile.rfind('\\');
    return RegisterTypeLib(library, full,
                           slash == std::string::npos ? std::string() : library.helpFile.substr(0, slash));
}

bool Register(std::string_view path, const Registration& how) {
    const auto image = IsProgramImage(path);
    if (!image) return false;
    bool registered = false;
    if (*image) {
        const auto server = RegisterAsServer(path, how);
        if (server && !*server) return false;
        registered = server.has_value();
    }
    return RegisterAsTypeLibrary(path, how) || registered;
}

} // namespace

bool RegisterServer(std::string_view path) {
    return Register(path, kRegister);
}
bool UnregisterServer(std::string_view path) {
    return Register(path, kUnregister);
}

} // namespace tw::system
