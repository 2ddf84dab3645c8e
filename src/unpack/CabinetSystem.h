// The file access that libmspack reads and writes through: the N-th cabinet inside a package file served as
// a view from its signature, descrambled, each data block passed through the engine's data filter as it is
// read; and the output files, whose writes are announced to the engine first, or the chunks of a pipe.
#pragma once

#include <mspack.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "tarnwick/unpack.h"
#include "unpack/ChunkPipe.h"

namespace tw::unpack {

// What the last failed open was, so that a failed copy can be told apart: a missing or unreadable volume
// may be supplied again, a file without the cabinet asked for or an output that cannot be made not.
enum class OpenFailure { None, CannotRead, NotACabinet, CannotWrite };

// The entry being written, for the progress notifications.
struct CurrentEntry {
    const char* name = "";
    const char* outputPath = "";
    uint32_t size = 0;
    uint32_t written = 0;
};

struct CabinetSystem {
    mspack_system system; // first member: libmspack hands this pointer back to open()
    bool scrambled = false;
    TtwUnpackNotify notify = nullptr;
    TtwUnpackDataFilter filter = nullptr;
    // The cabinet number to look for in each file libmspack opens (0 unless named here).
    std::map<std::string, int> sectionOf;
    std::map<std::string, int64_t> signatureOffsetOf; // found once per file and kept
    OpenFailure lastOpenFailure = OpenFailure::None;
    CurrentEntry entry;
    bool stopped = false; // a notification answered -1
    // Set while a decoder thread extracts into a pipe: outputs are then chunks in the pipe, with room
    // made for `outputSize` bytes, instead of files.
    ChunkPipe* pipe = nullptr;
    uint32_t outputSize = 0;
    std::deque<std::string> names; // libmspack keeps the file name pointers it is given

    CabinetSystem();
    // A name whose pointer stays valid for the whole pass.
    const char* Keep(std::string name);
};

} // namespace tw::unpack
