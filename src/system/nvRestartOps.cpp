// Restart-time work. wininit.ini is processed by Windows 9x before anything else runs: its [Rename] lines
// "DEST=SOURCE" name short (8.3) paths, and "NUL" as destination deletes the source. The file is rewritten
// through a backup so that a failure leaves the old work in place.
#include "system/nvRestartOps.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/TrimText.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"

namespace tw::system {

namespace {

using namespace platform;

constexpr const char* kRunOnce = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string FileNameOf(const std::string& path) {
    return path.substr(path.rfind('\\') + 1);
}
std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The short form of a path that may not exist yet: it is created empty for the moment.
std::string ShortFormOf(const std::string& path) {
    if (FileExists(path) || DirectoryExists(path)) return GetShortPath(path);
    CreateFile(path, GENERIC_WRITE, 0, CREATE_NEW).reset();
    const std::string shortPath = GetShortPath(path);
    DeleteFile(path);
    return shortPath;
}

std::vector<std::string> WininitEntries(const std::string& source, const std::string& dest) {
    if (dest.empty()) return {"NUL=" + GetShortPath(source)};
    const std::string shortDest = ShortFormOf(dest);
    if (!SameText(shortDest, dest)) {
        // The rename gives the file its short name; a command after the restart gives it its long name back.
        WriteRegString(kRunOnce, "Rename " + shortDest,
                       "command.com /c ren " + shortDest + " \"" + FileNameOf(dest) + "\"");
    }
    return {"NUL=" + shortDest, shortDest + "=" + GetShortPath(source)};
}

// Copies the old lines, trimmed, and writes the entries at the end of the [Rename] section: before the first
// empty line or section header after it, else after the last line.
void RewriteWininit(FileHandle* old, FileHandle& out, const std::vector<std::string>& entries) {
    auto writeEntries = [&] {
        for (const auto& entry : entries) WriteTextLine(out, entry);
    };
    bool inRename = false, written = false;
    for (const std::string& text : old ? ReadTextLines(*old) : std::vector<std::string>()) {
        const std::string line(TrimText(text));
        if (inRename && !written && (line.empty() || line.starts_with('['))) writeEntries(), written = true;
        if (SameText(line, "[Rename]")) inRename = true;
        WriteTextLine(out, line);
    }
    if (!inRename) WriteTextLine(out, "[Rename]");
    if (!written) writeEntries();
}

void ReplaceThroughWininit(const std::string& source, const std::string& dest) {
    const std::string wininit = AddBackslash(GetWindowsFolder()) + "wininit.ini";
    const std::string backup = wininit.substr(0, wininit.size() - 4) + ".bak";
    const auto entries = WininitEntries(source, dest);
    DeleteFile(backup);
    const bool hadOld = FileExists(wininit) && MoveFile(wininit, backup);
    auto out = CreateFile(wininit, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    if (!out) {
        // The work already waiting must not be lost with the new entries.
        if (hadOld) MoveFile(backup, wininit);
        return;
    }
    auto old = hadOld ? CreateFile(backup, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) : nullptr;
    RewriteWininit(old.get(), *out, entries);
    out.reset(), old.reset();
    DeleteFile(backup);
}

} // namespace

void ReplaceAtRestart(std::string_view sourcePath, std::string_view destPath) {
    const std::string source = GetFullPathName(sourcePath);
    const std::string dest = destPath.empty() ? std::string() : GetFullPathName(destPath);
    if (source.empty() || !FileExists(source) || (!destPath.empty() && dest.empty())) return;
    if (GetVersionEx().platformId != VER_PLATFORM_WIN32_NT) return ReplaceThroughWininit(source, dest);
    if (!dest.empty()) MoveFileEx(dest, {}, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileEx(source, dest, MOVEFILE_DELAY_UNTIL_REBOOT);
}

void DeleteAtRestart(std::string_view path) {
    ReplaceAtRestart(path, {});
}

void DeleteSelfLater(bool removeFolder) {
    const std::string exe = GetModulePath();
    if (exe.empty()) return;
    DeleteSelfLater(removeFolder ? std::vector<std::string>{FolderOf(exe)} : std::vector<std::string>{});
}

void DeleteSelfLater(const std::vector<std::string>& folders) {
    const std::string exe = GetModulePath();
    if (exe.empty()) return;
    // A running program's file is in use on Windows, so the batch file's "del" fails until the program has
    // ended. The machine learns it here: the file is held until this process ends.
    static std::unique_ptr<FileHandle> runningImage;
    runningImage = CreateFile(exe, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The batch file lies, and runs, outside every folder it removes.
    const std::string parent = FolderOf(folders.empty() ? FolderOf(exe) : folders.back());
    const std::string bat = AddBackslash(parent) + MakeUniqueName(parent, "", ".bat", true);
    std::string text = ":try\r\ndel \"" + exe + "\"\r\nif exist \"" + exe + "\" goto try\r\n";
    for (const std::string& folder : folders) text += "rd \"" + folder + "\"\r\n";
    text += "del \"" + bat + "\"\r\n";
    if (!WriteWholeFile(bat, text)) return;
    CreateProcess("\"" + bat + "\"", AddBackslash(parent), SW_HIDE);
}

} // namespace tw::system
