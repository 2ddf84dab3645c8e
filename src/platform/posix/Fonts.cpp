// The font table and broadcasts of the machine: the table is the list of font files in state/fonts, and
// each broadcast is a line of state/broadcasts, which tests read.
#include "platform/Fonts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

std::string StateFile(const char* name) {
    return posix::CurrentMachine().StateFolder() + "/" + name;
}

std::vector<std::string> ReadLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    std::ofstream out(file, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
}

void AppendLine(const std::string& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << '\n';
}

// The first bytes of the font files the system loads: TrueType and OpenType (and collections of them),
// raster and vector fonts (.fnt, version 2 or 3) and font libraries (.fon, a program image).
bool IsFontFile(std::string_view path) {
    std::ifstream in(posix::CurrentMachine().HostPath(path), std::ios::binary);
    char head[4] = {};
    if (!in.read(head, sizeof head)) return false;
    const std::string_view magic(head, sizeof head);
    return magic == std::string_view("\0\1\0\0", 4) || magic == "OTTO" || magic == "true" ||
           magic == "typ1" || magic == "ttcf" || magic.starts_with("MZ") ||
           ((head[1] == 2 || head[1] == 3) && head[0] == 0);
}

} // namespace

int AddFontResource(std::string_view path) {
    if (!FileExists(path) || !IsFontFile(path)) return 0;
    std::vector<std::string> fonts = FontResources();
    if (std::none_of(fonts.begin(), fonts.end(),
                     [&](const std::string& font) { return SameText(font, path); }))
        AppendLine(StateFile("fonts"), std::string(path));
    return 1;
}

bool RemoveFontResource(std::string_view path) {
    std::vector<std::string> fonts = FontResources();
    auto found = std::find_if(fonts.begin(), fonts.end(),
                              [&](const std::string& font) { return SameText(font, path); });
    if (found == fonts.end()) return false;
    fonts.erase(found);
    WriteLines(StateFile("fonts"), fonts);
    return true;
}

std::vector<std::string> FontResources() {
    return ReadLines(StateFile("fonts"));
}

void BroadcastMessage(uint32_t message, uintptr_t wParam, std::string_view text, uint32_t) {
    char head[48];
    std::snprintf(head, sizeof head, "0x%04X %ju ", message, static_cast<uintmax_t>(wParam));
    AppendLine(StateFile("broadcasts"), head + std::string(text));
}

std::vector<std::string> BroadcastTranscript() {
    return ReadLines(StateFile("broadcasts"));
}

} // namespace tw::platform
