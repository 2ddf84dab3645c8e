// Feeds arbitrary text to the reader of Wine's registry files, as a damaged or hand-edited prefix would give
// `tarnwick wine snapshot`: it either reads the keys or names the line it cannot read.
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

#include "WineRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    tw::tool::RegistryKey registry;
    try {
        tw::tool::ReadWineRegistry(in, "system.reg", registry);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
