// Writing out the cabinet module resource.
#include "package/UnpackModule.h"

#include "platform/EitherPath.h"
#include "platform/Resources.h"

namespace tw::package {

bool WriteUnpackModule(std::string_view path) {
    const auto image = platform::FindResource("UNPACK", platform::RT_RCDATA);
    if (!image) return false;
    // CREATE_ALWAYS replaces any existing file at the path. A share mode of 0 keeps other openers
    // out while it is written.
    auto file = platform::CreateEitherFile(path, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    uint32_t written = 0;
    if (file) file->Write(image->data(), uint32_t(image->size()), written);
    return true;
}

} // namespace tw::package
