// Libraries of the Windows machine: LoadLibraryEx, GetProcAddress and FreeLibrary (when the handle goes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tw::platform {

constexpr uint32_t LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193;

class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default; // FreeLibrary
    // The exported symbol, or nullptr with ERROR_PROC_NOT_FOUND.
    virtual void* GetProcAddress(std::string_view name) = 0;
};

// Called once at start, before any library loads: from then on a library named without a folder, and every
// library that a loaded one needs, comes from the System folder (and a library loaded with
// LOAD_WITH_ALTERED_SEARCH_PATH also finds those beside it), never from the folder of the program or the
// current folder, which a user may fill. Windows systems without the means keep their own search order
// less the current folder. The emulated machine has nothing to narrow: it loads what it is given by path.
void RestrictLibrarySearch();

// Loads a library by path. A bare name is looked for in the System folder on Windows once the search is
// narrowed, and in the current, system and Windows folders on the emulated machine.
// nullptr with ERROR_MOD_NOT_FOUND when there is no such file, ERROR_BAD_EXE_FORMAT when it does not load.
std::unique_ptr<DynamicLibrary> LoadLibraryEx(std::string_view path, uint32_t flags = 0);

// Whether the machine can load or run the file as a program of the host's own kind: an ELF image or a "#!"
// script. (Windows images are recognised by their MZ and PE headers wherever the machine is, so this adds
// the host's programs; on Windows there are none, and the answer is false.)
bool IsHostProgramImage(std::string_view path);

} // namespace tw::platform
