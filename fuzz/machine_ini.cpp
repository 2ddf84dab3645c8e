// Parses any bytes as machine.ini: either a configuration that formats and parses back to itself, or a
// MachineError.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/posix/MachineConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw::platform::posix;
    try {
        MachineConfig config = ParseMachineIni(std::string(reinterpret_cast<const char*>(data), size));
        const std::string text = FormatMachineIni(config);
        if (FormatMachineIni(ParseMachineIni(text)) != text) std::abort();
    } catch (const MachineError&) {
    }
    return 0;
}
