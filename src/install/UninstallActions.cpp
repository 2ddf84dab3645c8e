// The removal of each kind of uninstall action and its restoration. A removal first records its change in
// the install action log (the file's backup, the value's old data), so the log's rollback restores what was
// removed; Restore puts back what the action log does not know: the installation log's entries, folders,
// keys, font and server registrations.
#include <algorithm>
#include <cctype>

#include "install/InstallLog.h"
#include "install/Uninstall.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Wildcards.h"
#include "platform/WinError.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileFind.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvServerReg.h"
#include "system/nvShell.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

namespace {

constexpr int32_t kRemoveAction = 1;
constexpr int32_t kRunAction = 2;
constexpr int32_t kFilesOnly = 0x10; // faDirectory, excluded

bool IsShared(const TUninstallRun& run, const std::string& path) {
    return run.CurrentComponent && run.CurrentComponent->StillShared.contains(path);
}

void ShowErrorBox(const std::string& text) {
    system::ShowWizardBox("Error", text, platform::MB_OK | platform::MB_ICONHAND);
}

// The registry type as the item block numbers it.
int32_t BlockRegType(uint32_t type) {
    switch (type) {
    case platform::REG_SZ:
        return 0;
    case platform::REG_DWORD:
        return 1;
    case platform::REG_BINARY:
        return 2;
    case platform::REG_MULTI_SZ:
        return 3;
    default:
        return int32_t(type);
    }
}

struct TMatch {
    std::string path;
    int32_t size, time, attributes;
};

// The files a logged path (which may be a mask) names.
std::vector<TMatch> MatchingFiles(const std::string& mask) {
    std::vector<TMatch> matches;
    system::TSearchRecEx rec;
    for (uint32_t error = system::FindFirstEx(mask, system::faAnyFile, kFilesOnly, rec); error == 0;
         error = system::FindNextEx(rec))
        matches.push_back({rec.FullName, rec.Size, rec.Time, rec.Attr});
    system::FindCloseEx(rec);
    return matches;
}

// The position of the extension's point; npos when the file name has none.
std::size_t ExtensionAt(const std::string& path) {
    const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('\\');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : std::string::npos;
}

std::string WithExtension(const std::string& path, std::string_view extension) {
    return path.substr(0, ExtensionAt(path)) + std::string(extension);
}

bool HasExtension(const std::string& path, std::string_view extension) {
    const std::size_t dot = ExtensionAt(path);
    return dot != std::string::npos && SameText(std::string_view(path).substr(dot), extension);
}

// What the uninstallation passes over is told, so that a damaged or altered log does not go unnoticed.
void WarnPassedOver(const std::string& text) {
    system::ShowWarning(text + " It is left as it is.");
}

// The component of the project that the maintenance copy carries, with where its texts expand: the main
// database's, and the packages' full ones (a run that changes features keeps only the selected components
// in the main database, while it removes the others).
struct TProjectComponent {
    project::TtwComponent* component;
    project::TtwContext context;
};

std::vector<TProjectComponent> ProjectComponents(const TUninstallRun& run, const std::string& cmpID) {
    std::vector<TProjectComponent> found;
    if (project::TtwComponent* component = run.Database.Components->FindByID(cmpID)) {
        project::TtwPackage* package = run.Database.Packages->FindByFileName(component->Package);
        found.push_back({component, package ? static_cast<project::TtwContext>(package) : &run.Database});
    }
    for (int i = 0; i < run.Database.Packages->Count(); ++i) {
        project::TtwPackage& package = (*run.Database.Packages)[i];
        if (!package.Components) continue;
        if (project::TtwComponent* component = package.Components->FindByID(cmpID))
            found.push_back({component, &package});
    }
    return found;
}

// Whether the project has the program among the component's programs of that stage: the logged command,
// arguments and folder are what its item expands to.
bool ProjectRunsProgram(const TUninstallRun& run, const std::string& cmpID, std::string_view section,
                        const std::vector<std::string>& logged) {
    const project::TtwWhenStart stage =
        SameText(section, LogSection::PreRunApp) ? project::before_uninstall : project::after_uninstall;
    for (const auto& [component, context] : ProjectComponents(run, cmpID))
        for (int i = 0; i < component->RunApps->Count(); ++i) {
            const project::TtwRunApp& app = (*component->RunApps)[i];
            if (app.WhenStart != stage) continue;
            const std::vector<std::string> expected =
                SplitQuoted("'" + project::ParseText(context, app.CmdLine) + "','" +
                                project::ParseText(context, app.Arg) + "','" +
                                project::ParseText(context, app.WorkDir) + "'",
                            ',');
            if (expected.size() == 3 && SameText(expected[0], logged[0]) && expected[1] == logged[1] &&
                SameText(expected[2], logged[2]))
                return true;
        }
    return false;
}

// Whether the file is a destination of the item: the item's path as it stands (a run that installs has put
// it below its component's folder) or below the component's folder, or for a mask a file of that name
// pattern in the destination's folder.
bool IsDestinationOf(const std::string& file, const project::TtwComponent& component,
                     const project::TtwFile& item, project::TtwContext context) {
    const std::string folder = system::AddBackslash(component.Dst.empty() ? "%InstallPath%" : component.Dst);
    const std::string mask = system::ExtractFileName(project::ParseText(context, item.Src));
    for (const std::string& dest :
         {project::ParseText(context, item.Dst), project::ParseText(context, folder + item.Dst)}) {
        if (!system::WildcardPresent(item.Src) && !system::WildcardPresent(dest)) {
            if (SameText(dest, file)) return true;
        } else if (SameText(system::ExtractFileDir(file), system::ExtractFileDir(dest)) &&
                   platform::MatchesMask(system::ExtractFileName(file), mask)) {
            return true;
        }
    }
    return false;
}

// Whether one of the component's files that the project registers as a server is installed as the file.
bool ProjectInstallsServer(const TUninstallRun& run, const std::string& cmpID, const std::string& file) {
    for (const auto& [component, context] : ProjectComponents(run, cmpID))
        for (int i = 0; i < component->Files->Count(); ++i) {
            const project::TtwFile& item = (*component->Files)[i];
            if (item.Flags.Contains(project::reg_server) && IsDestinationOf(file, *component, item, context))
                return true;
        }
    return false;
}

bool ProjectRegistersServer(const TUninstallRun& run, const std::string& cmpID, const std::string& file) {
    if (ProjectInstallsServer(run, cmpID, file)) return true;
    WarnPassedOver("The installation log names the server \"" + file +
                   "\", which this product does not register.");
    return false;
}

// The installation logs every file by its name: a mask comes from an older log and may take files only
// from the product's own folder.
bool MaskInProductFolder(const TUninstallRun& run, const std::string& path) {
    if (!system::WildcardPresent(path)) return true;
    const std::string folder =
        system::AddBackslash(system::Dequote(project::ParseText(&run.Database, "%InstallPath%")));
    if (IsSafeLogPath(folder) && StartsWithText(path, folder)) return true;
    WarnPassedOver("The installation log names the mask \"" + path +
                   "\", which is outside the product's folder \"" + folder + "\".");
    return false;
}

} // namespace

bool IsSafeLogPath(std::string_view path) {
    if (path.size() < 4 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        path[2] != '\\')
        return false;
    // Windows would resolve "." and "..", drop the dots and blanks that end a part, and take "/" for "\\";
    // "<", ">" and '"' are wildcards to its search, and a colon names a stream.
    if (path.find_first_of("/:<>\"|", 2) != std::string_view::npos) return false;
    std::size_t start = 3;
    while (true) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return false;
        if (end == path.size()) return true;
        if (part.find_first_of("*?") != std::string_view::npos) return false; // a mask names one folder
        start = end + 1;
    }
}

bool UsableLogPath(std::string_view path) {
    if (IsSafeLogPath(path)) return true;
    WarnPassedOver("The installation log names \"" + std::string(path) +
                   "\", which is no plain path on this computer.");
    return false;
}

void TUninstallAction::RemoveLogEntry() const {
    DeleteLogRecord(ComponentSection(CmpID, SectionName()), LogKey());
}

void TUninstallAction::AddLogEntry() const {
    WriteLogValue(ComponentSection(CmpID, SectionName()), LogKey(), LogValue());
}

std::string_view TUninstallShortcut::SectionName() const {
    return LogSection::Shortcuts;
}
std::string_view TUninstallIni::SectionName() const {
    return LogSection::AddIni;
}
std::string_view TUninstallReg::SectionName() const {
    return LogSection::AddReg;
}
std::string_view TUninstallRegKey::SectionName() const {
    return LogSection::CreateKeys;
}
std::string_view TUninstallFont::SectionName() const {
    return LogSection::RegFonts;
}
std::string_view TUninstallServer::SectionName() const {
    return LogSection::RegServers;
}
std::string_view TUninstallFile::SectionName() const {
    return LogSection::CopyFiles;
}
std::string_view TUninstallFolder::SectionName() const {
    return LogSection::CreateDirs;
}

std::string TUninstallIni::LogKey() const {
    return "'" + IniFile + "','" + Section + "','" + Param + "'";
}

std::string TUninstallReg::LogKey() const {
    return Key + "\\'" + Param + "'";
}

// ---- Files

bool TUninstallFile::Remove(TUninstallRun& run) {
    if (run.Host.Aborted()) return false;
    const std::vector<TMatch> matches =
        !IsShared(run, FileName) && UsableLogPath(FileName) && MaskInProductFolder(run, FileName)
            ? MatchingFiles(FileName)
            : std::vector<TMatch>();
    if (!matches.empty()) {
        const TMatch& first = matches.front();
        TItemBlock block(run.Host, {int32_t(ikFiles), FileName, first.size, first.time, first.attributes,
                                    kRemoveAction, CmpID});
        if (run.Host.BeforeProcessItem(block.Number()) != 0) {
            run.Progress(10, FileName);
            return false;
        }
        for (const TMatch& match : matches) run.Actions.RecordRemoval(match.path, CmpID);
        if (HasExtension(FileName, ".hlp"))
            for (std::string_view companion : {".gid", ".fts"})
                for (const TMatch& match : MatchingFiles(WithExtension(FileName, companion)))
                    run.Actions.RecordRemoval(match.path, CmpID);
        RemoveLogEntry();
        Uninstalled = true;
        run.Host.AfterProcessItem(block.Number());
    }
    run.Progress(10, FileName);
    return true;
}

void TUninstallFile::Restore(TUninstallRun&) {
    AddLogEntry(); // the file itself comes back with the action log's rollback
}

// ---- Registry values and keys

bool TUninstallReg::Remove(TUninstallRun& run) {
    if (run.Host.Aborted()) return false;
    const system::RegPath where = system::ParseRegPath(Key);
    platform::RegValue value;
    const bool exists =
        platform::RegQueryValue(where.root, where.subKey, Param, value) == platform::ERROR_SUCCESS;
    Type = value.type;
    Value = exists ? system::RegDataToText(value, false) : "";
    TItemBlock block(run.Host,
                     {int32_t(ikRegistry), Key, Param, Value, BlockRegType(Type), kRemoveAction, CmpID});
    if (run.Host.BeforeProcessItem(block.Number()) != 0) return false;
    if (exists) {
        run.Actions.RecordRegValue(Key, Param, {project::dont_log}, CmpID);
        if (system::RegDeleteValue(Key, Param)) {
            RemoveLogEntry();
            Uninstalled = true;
        }
    }
    run.Progress(0, "");
    run.Host.AfterProcessItem(block.Number());
    return true;
}

void TUninstallReg::Restore(TUninstallRun&) {
    AddLogEntry(); // the value itself comes back with the action log's rollback
}

bool TUninstallRegKey::Remove(TUninstallRun& run) {
    if (system::RegKeyHasValues(Key) || !run.Actions.RemoveRegistryKey(Key, false, CmpID))
        WriteLogValue(LogSection::CreateKeys, Key, ""); // the final clean-up tries again
    else
        RemoveLogEntry();
    run.Progress(12, Key);
    Uninstalled = true;
    return true;
}

void TUninstallRegKey::Restore(TUninstallRun&) {
    AddLogEntry(); // the key itself comes back with the action log's rollback
}

// ---- INI keys and shortcuts

bool TUninstallIni::Remove(TUninstallRun& run) {
    if (run.Host.Aborted()) return false;
    if (UsableLogPath(IniFile) && platform::FileExists(IniFile)) {
        OldValue = system::ReadIniString(IniFile, Section, Param, "");
        TItemBlock block(run.Host, {int32_t(ikIni), IniFile, Section, Param, OldValue, kRemoveAction, CmpID});
        if (run.Host.BeforeProcessItem(block.Number()) != 0) return false;
        // The whole file is backed up once, before its first change.
        if (!run.Actions.FindFile(IniFile))
            run.Actions.RecordFile(IniFile, {project::dont_log}, CmpID, false);
        system::DeleteIniKey(IniFile, Section, Param);
        RemoveLogEntry();
        Uninstalled = true;
        run.Host.AfterProcessItem(block.Number());
        return true;
    }
    RemoveLogEntry();
    Uninstalled = true;
    return true;
}

void TUninstallIni::Restore(TUninstallRun&) {
    AddLogEntry(); // the file's backup comes back with the action log's rollback
}

bool TUninstallShortcut::Remove(TUninstallRun& run) {
    if (run.Host.Aborted()) return false;
    if (UsableLogPath(LinkFile)) {
        for (std::string_view extension : {".lnk", ".pif"}) {
            const std::string link = WithExtension(LinkFile, extension);
            if (!platform::FileExists(link)) continue;
            Ext = std::string(extension);
            Backup = run.Actions.RecordFile(link, {project::dont_log}, CmpID, true).BackupFileName;
            if (Backup.empty()) ShowErrorBox("Could not backup shortcuts!");
            break;
        }
    }
    RemoveLogEntry();
    Uninstalled = true;
    run.Progress(14, LinkFile);
    return true;
}

void TUninstallShortcut::Restore(TUninstallRun&) {
    AddLogEntry(); // the link comes back with the action log's rollback
}

// ---- Folders

bool TUninstallFolder::Remove(TUninstallRun& run) {
    run.Actions.FlushRemovals(); // the folder's files go first
    Uninstalled = true;
    if (!UsableLogPath(Folder) || !run.Actions.RemoveFolder(Folder, CmpID))
        WriteLogValue(LogSection::CreateDirs, Folder, ""); // the final clean-up tries again
    RemoveLogEntry();
    run.Progress(15, Folder);
    return true;
}

void TUninstallFolder::Restore(TUninstallRun&) {
    AddLogEntry(); // the folder itself comes back with the action log's rollback
}

// ---- Fonts and servers

bool TUninstallFont::Remove(TUninstallRun& run) {
    if (!IsShared(run, FileName)) {
        TItemBlock block(run.Host, {int32_t(ikFonts), FileName, kRemoveAction, CmpID});
        if (run.Host.BeforeProcessItem(block.Number()) != 0) return false;
        if (run.Actions.UnloadFont(FileName, FontName, CmpID)) {
            run.Actions.RecordRegValue(FontsKey(), FontName, {project::dont_log}, CmpID);
            system::RegDeleteValue(FontsKey(), FontName);
            platform::BroadcastMessage(platform::WM_FONTCHANGE, 0, "", 0);
            RemoveLogEntry();
            Uninstalled = true;
        }
        run.Host.AfterProcessItem(block.Number());
    }
    run.Progress(17, FontName);
    return true;
}

void TUninstallFont::Restore(TUninstallRun&) {
    AddLogEntry(); // the font comes back with the action log's rollback, after its file
}

bool TUninstallServer::Remove(TUninstallRun& run) {
    if (IsShared(run, FileName)) return true;
    // Unregistering runs code of the file: only a server of the product's own.
    if (!UsableLogPath(FileName) || !ProjectRegistersServer(run, CmpID, FileName)) {
        RemoveLogEntry();
        Uninstalled = true;
        run.Progress(0, "");
        return true;
    }
    TItemBlock block(run.Host, {int32_t(ikServers), FileName, kRemoveAction, CmpID});
    if (run.Host.BeforeProcessItem(block.Number()) != 0) return false;
    const bool ok = run.Actions.UnregisterServer(FileName, CmpID);
    run.Host.AfterProcessItem(block.Number());
    if (ok) {
        RemoveLogEntry();
        Uninstalled = true;
    }
    run.Progress(0, "");
    return ok;
}

void TUninstallServer::Restore(TUninstallRun&) {
    AddLogEntry(); // the registration comes back with the action log's rollback, after its file
}

// ---- Programs

bool TUninstallRunApp::Remove(TUninstallRun& run) {
    run.Host.StepProgress();
    if (!RunUninstallApp(run, FileName, CmpID, Section)) return false;
    RemoveLogEntry();
    Uninstalled = true;
    return true;
}

bool RunUninstallApp(TUninstallRun& run, const std::string& line, const std::string& cmpID,
                     std::string_view section) {
    std::vector<std::string> fields = SplitQuoted(line, ',');
    fields.resize(7);
    if (!ProjectRunsProgram(run, cmpID, section, fields)) {
        WarnPassedOver("The installation log names the program \"" + fields[0] +
                       "\", which this product does not run at its removal.");
        return true;
    }
    const std::string command = system::Dequote(fields[0]), arguments = fields[1], folder = fields[2];
    const std::string message = system::Dequote(fields[4]);
    const auto number = [&](int index) {
        return fields[index].empty() ? 1 : std::atoi(fields[index].c_str());
    };
    const int showCode = number(3);
    const bool wait = number(5) != 0, checkExitCode = number(6) != 0;
    const int showMode = showCode == 0 ? 0 : showCode == 2 ? 3 : showCode == 3 ? 7 : 1;
    TItemBlock block(run.Host, {int32_t(ikApplications), command, arguments, folder, int32_t(showCode),
                                message, kRunAction, cmpID});
    if (run.Host.BeforeProcessItem(block.Number()) != 0) return false;
    run.Host.ReportProgress("", message);
    run.Database.InstallState = project::isRunAppBeforeUninstall;
    bool started = true;
    // Programs are started from the main thread, which keeps answering while it waits.
    platform::SendToMainThread([&] {
        if (wait) {
            const int32_t code = system::RunAndWait(command, arguments, showMode, folder);
            started = !checkExitCode || code == 0;
        } else {
            started = platform::ShellExecute(command, arguments, folder, showMode) > 32;
        }
    });
    if (started) run.Host.AfterProcessItem(block.Number());
    return true;
}

} // namespace tw::install
