// Feeds arbitrary bytes to the packager's reader of font names, as a damaged font file in a project would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FontName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::pack::FontFullName(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
