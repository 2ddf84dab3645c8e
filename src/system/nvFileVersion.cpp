// File versions and their comparison. Versions compare as two signed 32-bit numbers, high (major, minor)
// then low (release, build), as the installed engine has always compared them.
#include "system/nvFileVersion.h"

#include <charconv>

#include "platform/Files.h"
#include "platform/VersionInfo.h"

namespace tw::system {

namespace {

struct VersionParts {
    int32_t high = 0, low = 0;
};

// Up to four numbers separated by "."; a part that does not read is 0.
VersionParts ParseVersionText(std::string_view text) {
    uint32_t numbers[4] = {};
    for (int i = 0; i < 4 && !text.empty(); ++i) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        uint32_t value = 0;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        numbers[i] = error == std::errc() && end == part.data() + part.size() ? value : 0;
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
    }
    return {static_cast<int32_t>(numbers[0] * 65536u + numbers[1]),
            static_cast<int32_t>(numbers[2] * 65536u + numbers[3])};
}

int Compare(VersionParts a, VersionParts b) {
    if (a.high != b.high) return a.high > b.high ? 1 : -1;
    if (a.low != b.low) return a.low > b.low ? 1 : -1;
    return 0;
}

// The comparison of the installed file's version with the text: nullopt when versions cannot be compared.
std::optional<int> CompareInstalled(std::string_view versionText, std::string_view path) {
    uint32_t ms = 0, ls = 0;
    if (versionText.empty() || !GetFileVersion(path, ms, ls)) return std::nullopt;
    return Compare({static_cast<int32_t>(ms), static_cast<int32_t>(ls)}, ParseVersionText(versionText));
}

} // namespace

bool GetFileVersion(std::string_view path, uint32_t& ms, uint32_t& ls) {
    platform::FixedFileInfo info;
    if (!platform::GetFileVersionInfo(Dequote(path), info)) return false;
    ms = info.fileVersionMS, ls = info.fileVersionLS;
    return true;
}

std::string VersionText(uint32_t ms, uint32_t ls) {
    return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) +
           "." + std::to_string(ls & 0xFFFF);
}

bool GetFileVersionText(std::string_view path, std::string& text) {
    uint32_t ms = 0, ls = 0;
    if (!GetFileVersion(path, ms, ls)) return false;
    text = VersionText(ms, ls);
    return true;
}

int CompareVersionTexts(std::string_view a, std::string_view b) {
    return Compare(ParseVersionText(a), ParseVersionText(b));
}

bool IsInstalledFileNewer(std::string_view versionText, std::string_view path, TDateTime sourceDate) {
    if (!platform::FileExists(path)) return false;
    if (auto order = CompareInstalled(versionText, path)) return *order > 0;
    return GetFileDate(path) > sourceDate;
}

bool IsInstalledFileSame(std::string_view versionText, std::string_view path, TDateTime sourceDate) {
    if (!platform::FileExists(path)) return false;
    if (auto order = CompareInstalled(versionText, path)) return *order == 0;
    return GetFileDate(path) == sourceDate;
}

} // namespace tw::system
