// Feeds arbitrary bytes to the packager's reader of program images, as a damaged or hostile engine or plug-in
// file would: it tells the kind of image and copies a PE image without its debug sections, never reading or
// writing outside the bytes.
#include <cstdint>
#include <string>

#include "ProgramImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto kind = tw::pack::IdentifyImage(bytes);
    if (kind && kind->format == tw::pack::ImageFormat::Pe)
        tw::pack::StripPeDebugInformation(std::move(bytes));
    return 0;
}
