// Writes Microsoft Cabinet files as the engine's module reads them: stored or MSZIP data in blocks of
// 32 KiB, checksums over the compressed bytes, optionally each entry enciphered in a folder of its own,
// and optionally split into volumes at block boundaries.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/Haval.h"

namespace tw::pack {

enum class Compression { None, Mszip };

struct CabEntry {
    std::string name;     // the name inside the cabinet ("data\component\file.txt")
    std::string hostPath; // read from here, unless `bytes` is used
    std::string bytes;
    bool inMemory = false;
    uint64_t size = 0;
    uint16_t date = 0, time = 0; // DOS date and time
    uint16_t attributes = 0x20;
};

struct CabOptions {
    Compression compression = Compression::Mszip;
    std::optional<package::THavalDigest> key; // encipher every entry's data with this key
    uint64_t volumeSize = 0;                  // 0: one cabinet
    // The file name of volume n (1-based; volume 1 is the one written into the package).
    std::function<std::string(int)> volumeName;
    uint16_t setId = 0x7457;
};

// One written cabinet volume: its bytes go to `out` for the first one; the caller writes the others.
struct CabResult {
    uint64_t uncompressedSize = 0;
    int volumes = 0;
};

// Compresses the entries and writes the first volume to `out` at its current position; each further
// volume is written by `writeVolume(n, bytes-writer)`. Throws std::runtime_error with the reason.
CabResult WriteCabinet(const std::vector<CabEntry>& entries, const CabOptions& options, std::FILE* out,
                       const std::function<std::FILE*(int volume)>& openVolume,
                       const std::function<void(uint64_t done)>& progress = {});

} // namespace tw::pack
