// The engine's driver of the cabinet extraction module: loads "unpack.dll", opens one cabinet of a package
// file, and turns the module's notifications into four engine callbacks; with a password set, each entry's
// compressed data is deciphered on its way to the decompressor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "package/Haval.h"
#include "platform/DynamicLibrary.h"
#include "system/nvFileUtils.h"
#include "tarnwick/unpack.h"

namespace tw::package {

struct TUnpackCallbacks {
    // Answer 1 (extract to `outputPath`, which must then be set), 0 (skip) or -1 (stop).
    std::function<int(const std::string& name, uint32_t size, uint32_t attributes, system::TDateTime date,
                      std::string& outputPath)>
        onFileStart;
    // After an entry was written and stamped; -1 stops.
    std::function<int(const std::string& name, uint32_t size, uint32_t attributes,
                      const std::string& outputPath, system::TDateTime date)>
        onFileDone;
    // Before each write; -1 stops.
    std::function<int(const std::string& name, const std::string& outputPath, uint32_t entrySize,
                      uint32_t writeSize, uint32_t written)>
        onProgress;
    // A volume is missing from `folder`: true when `folder` now names the folder that holds it.
    std::function<bool(const std::string& volumeName, std::string& folder)> onNextVolume;
};

class TtwUnpacker {
public:
    // Loads the module from `modulePath` and opens the cabinet numbered `section` of `fileName`. A module
    // that is missing or lacks an export leaves the unpacker without one: Extract then fails.
    TtwUnpacker(std::string_view modulePath, const std::string& fileName, const std::string& targetFolder,
                bool scrambled, int section);
    ~TtwUnpacker();
    TtwUnpacker(const TtwUnpacker&) = delete;
    TtwUnpacker& operator=(const TtwUnpacker&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // An empty password clears the key.
    void SetPassword(std::string_view password);
    // Runs the module's enumeration with these callbacks; false when the module is missing, the
    // enumeration fails, or a callback raised an exception.
    bool Extract(const TUnpackCallbacks& callbacks);

    static std::string HashText(std::string_view text) { return package::HashText(text); }

private:
    std::unique_ptr<platform::DynamicLibrary> module_;
    TtwUnpackOpen open_ = nullptr;
    TtwUnpackEnumerate enumerate_ = nullptr;
    TtwUnpackClose close_ = nullptr;
    std::optional<THavalDigest> key_;
};

// The local date and time of a DOS date (high 16 bits) and time (low 16 bits).
system::TDateTime DosDateTimeToDateTime(uint32_t dateTime);

} // namespace tw::package
