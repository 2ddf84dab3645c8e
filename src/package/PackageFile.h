// The end of a package file: the 28-byte header, the marker and the variables trailer, found by searching
// the last 64 KiB for the marker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace tw::package {

struct TPackageTail {
    bool markerFound = false;
    uint32_t EngineSize = 0;
    uint32_t PackageSize = 0;
    uint32_t Flags = 0;
    uint64_t PresetupSize = 0;
    uint64_t DataSize = 0;
    std::string Trailer; // the bytes after the marker
    int64_t FileSize = 0;

    // The file's size equals PackageSize plus the trailer's length (sizes compared as 32-bit numbers).
    bool SizeMatches() const {
        return markerFound && uint32_t(FileSize) == uint32_t(PackageSize + Trailer.size());
    }
};

// Reads the tail of an open package file; markerFound is false when the last 64 KiB hold no marker (or the
// header in front of it lies outside the file).
TPackageTail ReadPackageTail(platform::FileHandle& file);
// The same from the file's last bytes: the marker is searched for in the last 64 KiB of them, the header
// may lie in the 28 bytes before those.
TPackageTail ParsePackageTail(std::string_view lastBytes, int64_t fileSize);
// Header and marker as the packager writes them.
std::string WritePackageHeader(uint32_t engineSize, uint32_t packageSize, uint32_t flags,
                               uint64_t presetupSize, uint64_t dataSize);

} // namespace tw::package
