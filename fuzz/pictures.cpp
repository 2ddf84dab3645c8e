// The readers of the preparation screens' bitmap and region files on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Pictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tw::engine::ReadBitmap(bytes);
    tw::engine::ReadRegion(bytes);
    return 0;
}
