// Feeds arbitrary bytes to the readers of the files the system services examine: version resources of PE
// images, type libraries (which RegisterServer tries on every file) and shell links, as a hostile file would.
#include <cstdint>
#include <string_view>

#include "platform/TypeLib.h"
#include "platform/VersionInfo.h"
#include "system/nvShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tw::platform::MemorySource source(bytes);
    tw::platform::ReadVersionResource(source);
    tw::platform::ReadTypeLibrary(source);
    tw::system::ReadShellLink(bytes);
    return 0;
}
