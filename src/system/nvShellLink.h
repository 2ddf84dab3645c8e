// Shell links: TnvShellLink writes a shortcut (.lnk) file in the shell link format, and ReadShellLink reads
// the fields back from one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::system {

class TnvShellLink {
public:
    std::string LinkFile;
    std::string Target;
    std::string Arguments;
    std::string WorkDir;
    std::string Description;
    std::string IconFile;
    uint8_t ShowCmd = 0; // 0 normal, 1 minimised, 2 maximised
    uint16_t Hotkey = 0; // virtual key in the low byte, modifier flags in the high byte
    int32_t IconIndex = 0;

    // Sets LinkFile and saves.
    bool SaveTo(std::string_view path);
    // Writes the link file; true when every step succeeded.
    bool Save();
};

// The fields a link file holds, as written into it.
struct TShellLinkData {
    std::string Target; // the local path of the link's target
    std::string Arguments;
    std::string WorkDir;
    std::string Description;
    std::string IconFile;
    int32_t IconIndex = 0;
    uint32_t ShowCommand = 1; // SW_SHOWNORMAL, SW_SHOWMAXIMIZED or SW_SHOWMINNOACTIVE
    uint16_t Hotkey = 0;
    uint32_t FileAttributes = 0;
    uint32_t FileSize = 0;
};

// The bytes of a link file with these fields; nullopt when a text is too long for the format.
std::optional<std::string> FormatShellLink(const TShellLinkData& link, uint64_t creationTime,
                                           uint64_t accessTime, uint64_t writeTime);
// The fields of a link file's bytes; nullopt when they are not a shell link or are damaged.
std::optional<TShellLinkData> ReadShellLink(std::string_view bytes);

} // namespace tw::system
