// Reads any bytes as the end of a package file: the marker search, the header and the variables trailer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "project/TWParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const tw::package::TPackageTail tail = tw::package::ParsePackageTail(bytes, int64_t(size));
    if (!tail.markerFound) return 0;
    // The trailer is what follows the marker, so the sizes always add up for an unchanged file.
    if (!bytes.ends_with(tail.Trailer)) std::abort();
    if (tail.PackageSize == uint32_t(size - tail.Trailer.size()) && !tail.SizeMatches()) std::abort();
    // A header that passes holds nothing the file could not: the engine and the content sizes fit it.
    if (tail.Valid() &&
        (uint64_t(tail.EngineSize) + 34 > size || tail.DataSize > tw::package::kMaxContentSize ||
         tail.PresetupSize > tw::package::kMaxCabinetExpansion * size))
        std::abort();
    tw::project::TtwVariables variables;
    try {
        variables.LoadFromText(tail.Trailer, "variables");
    } catch (const std::exception&) {
        // The engine ignores a damaged trailer.
    }
    return 0;
}
