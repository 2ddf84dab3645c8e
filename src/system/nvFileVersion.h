// File versions: the version resource of a program file, version texts and their comparison, and the
// decision whether an installed file is newer than or the same as the one to install.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "system/nvFileUtils.h"

namespace tw::system {

// The fixed file version (dwFileVersionMS, dwFileVersionLS) of a file; false when it has none.
bool GetFileVersion(std::string_view path, uint32_t& ms, uint32_t& ls);
// "a.b.c.d" from the high and low words of ms, then ls.
std::string VersionText(uint32_t ms, uint32_t ls);
bool GetFileVersionText(std::string_view path, std::string& text);
// 1 when a is the greater version, -1 when the smaller, 0 when equal; missing or non-numeric parts are 0.
int CompareVersionTexts(std::string_view a, std::string_view b);
// Versions compared when the text is given and the installed file has one, else last-write dates.
bool IsInstalledFileNewer(std::string_view versionText, std::string_view path, TDateTime sourceDate);
bool IsInstalledFileSame(std::string_view versionText, std::string_view path, TDateTime sourceDate);

} // namespace tw::system
