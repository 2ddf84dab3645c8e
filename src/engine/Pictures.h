// The pictures of a package's preparation screens: Windows bitmap files and region files (the RGNDATA
// block that GetRegionData writes). A damaged file reads as no picture, or no region.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::engine {

struct TtwBitmapInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    int BitCount = 0;
};

struct TtwRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TtwRegion {
    TtwRect Bound;
    std::vector<TtwRect> Rects;
};

// The size of a Windows bitmap held in `bytes` (extra bytes after the picture are allowed); none when the
// headers or the size of the pixel data do not hold together.
std::optional<TtwBitmapInfo> ReadBitmap(std::string_view bytes);
// The region of an RGNDATA block; none when it is not one.
std::optional<TtwRegion> ReadRegion(std::string_view bytes);
// Reads `count` bytes at `offset` of the file and builds the region (the whole file when count is 0).
std::optional<TtwRegion> LoadRegionFile(const std::string& path, int64_t offset = 0, int64_t count = 0);

} // namespace tw::engine
