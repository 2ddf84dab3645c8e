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

    // The file's size equals PackageSize plus the trailer's length, compared in 64 bits.
    bool SizeMatches() const {
        return markerFound && FileSize >= 0 && uint64_t(FileSize) == uint64_t(PackageSize) + Trailer.size();
    }
    // The sizes match and every other field fits the file: the engine lies in front of the header, the
    // presetup files could come out of the file's cabinet, and the payload stays below kMaxContentSize, so
    // that the totals of a run can neither overflow nor allocate what the file does not hold.
    bool Valid() const;
};

// Copies `length` bytes from the current position of `source` to `target` in blocks of at most 1 MiB;
// false when either side comes up short.
bool CopyFileBytes(platform::FileHandle& source, platform::FileHandle& target, uint64_t length);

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
