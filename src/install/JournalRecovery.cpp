// Recovery of a dead run's journal: the intact records that stay on the machine are undone in reverse order.
#include "install/JournalRecovery.h"

#include "install/Actions.h"
#include "install/Journal.h"
#include "install/JournalReader.h"
#include "platform/AsciiCase.h"
#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvStrUtils.h"

namespace tw::install {

namespace {

// The most changes RecoveryMessage lists by name; beyond 20 it adds a count of the rest.
constexpr std::size_t kListedChanges = 20;

// A full path on one of the machine's drives: a drive letter, a backslash, nothing climbing out.
bool OnMachine(const std::string& path) {
    // "C:\x" passes this first test; relative, drive-relative ("C:x") and UNC ("\\server\share")
    // paths fail before any resolving.
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    // GetFullPathName resolves "." and ".." parts, so the drive tested is the one the path really
    // ends on; DRIVE_NO_ROOT_DIR means no such drive exists.
    const std::string full = platform::GetFullPathName(path);
    return !full.empty() && platform::GetDriveType(full.substr(0, 3)) != platform::DRIVE_NO_ROOT_DIR;
}

bool Inside(const std::string& path, const std::string& folder) {
    const std::string full = platform::GetFullPathName(path);
    // The resolved path must be strictly longer than the folder, so the folder itself is not
    // inside. Callers pass folders ending in a backslash, so "C:\Temp2\x" is not inside
    // "C:\Temp\".
    return full.size() > folder.size() && StartsWithText(full, folder);
}

bool ValidKey(const std::string& key) {
    const size_t slash = key.find('\\');
    // With no backslash, npos makes substr take the whole key, which must then be a root name
    // itself.
    return system::IsRegRootName(key.substr(0, slash));
}

// Why the action must not be undone here; "" when it may.
std::string Refusal(const TInstallAction& action, const std::string& journalFolder) {
    // Only the kinds that name paths or keys are checked; any other action passes with "".
    if (const auto* file = dynamic_cast<const TInstallFile*>(&action)) {
        if (!OnMachine(file->FileName)) return "names a file outside the machine";
        // A backup must lie in the journal folder, which only administrators may write; otherwise
        // rollback would copy some other file into place.
        if (!file->BackupFileName.empty() && !Inside(file->BackupFileName, journalFolder))
            return "names a backup outside the journal";
        const std::string folder = system::AddBackslash(system::ExtractFileDir(file->FileName));
        // A temporary file may lie beside its file or in the journal folder; an action marked
        // DontRollback is exempt from this check.
        if (!file->TmpFileName.empty() && !file->DontRollback && !Inside(file->TmpFileName, folder) &&
            !Inside(file->TmpFileName, journalFolder))
            return "names a temporary file away from its file";
    } else if (const auto* folder = dynamic_cast<const TInstallFolder*>(&action)) {
        if (!OnMachine(folder->Folder)) return "names a folder outside the machine";
    } else if (const auto* value = dynamic_cast<const TInstallReg*>(&action)) {
        if (!ValidKey(value->Key)) return "names no registry root";
    } else if (const auto* key = dynamic_cast<const TInstallRegKey*>(&action)) {
        if (!ValidKey(key->Key)) return "names no registry root";
    } else if (const auto* font = dynamic_cast<const TInstallFontResource*>(&action)) {
        if (!OnMachine(font->FileName)) return "names a font outside the machine";
    } else if (const auto* server = dynamic_cast<const TInstallServer*>(&action)) {
        if (!OnMachine(server->FileName)) return "names a server outside the machine";
    }
    return {};
}

std::string Description(const TInstallAction& action) {
    if (const auto* file = dynamic_cast<const TInstallFile*>(&action)) {
        // A file that never moved yields "" and so is left out of the report.
        if (file->NeverMoved()) return {}; // the file stays where it is
        return (file->Existed ? "file restored: " : "file removed: ") + file->FileName;
    }
    if (const auto* value = dynamic_cast<const TInstallReg*>(&action))
        return (value->Existed ? "registry value restored: " : "registry value removed: ") + value->Key +
               "\\" + (value->Param.empty() ? "(Default)" : value->Param);
    if (const auto* key = dynamic_cast<const TInstallRegKey*>(&action))
        return (key->Existed ? "registry key restored: " : "registry key removed: ") + key->Key;
    if (const auto* folder = dynamic_cast<const TInstallFolder*>(&action))
        return (folder->Existed ? "folder restored: " : "folder removed: ") + folder->Folder;
    if (const auto* font = dynamic_cast<const TInstallFontResource*>(&action))
        return "font restored: " + font->FontName;
    if (const auto* server = dynamic_cast<const TInstallServer*>(&action))
        return "server registered again: " + server->FileName;
    if (const auto* variable = dynamic_cast<const TInstallEnvVar*>(&action))
        return "environment variable restored: " + variable->Name;
    return {}; // INI entries and shortcuts are undone by the actions of their files
}

// The dead run's temporary folder, when it lies inside the machine's temporary folder.
void RemoveTempFolder(const std::string& folder) {
    const std::string temp = system::AddBackslash(system::GetTempFolder());
    // Only a folder on a machine drive and inside the machine's temporary folder is deleted, so a
    // header naming any other folder deletes nothing.
    if (!folder.empty() && OnMachine(folder) && Inside(folder, temp))
        system::DeleteTree(system::RemoveBackslash(folder), true);
}

// An older engine's journal of the AppID in the folder that it gave the AppID, which may be the folder of
// another AppID today; "" when there is none.
std::string LegacyFolderWithJournal(std::string_view appID) {
    const std::string folder = LegacyJournalFolder(appID);
    const std::string fileName = folder + std::string(kJournalFileName);
    // LegacyJournalFolder gives "" when the legacy name equals today's, so the legacy folder is
    // then not searched again.
    if (folder.empty() || !platform::FileExists(fileName)) return {};
    const TJournalContents contents = ReadJournal(system::ReadWholeFile(fileName));
    // The legacy naming can map several AppIDs to one folder, so the header's appid must match
    // before the folder is used.
    return contents.hasHeader && SameText(contents.appID, appID) ? folder : "";
}

void CutJournal(const std::string& fileName, std::size_t length) {
    // Failures here are ignored: if the file cannot be opened, positioned or truncated, the
    // journal stays whole.
    auto file = platform::CreateFile(fileName, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
    if (file && file->Seek(int64_t(length), platform::FILE_BEGIN) >= 0 && file->SetEndOfFile())
        file->FlushFileBuffers();
}

} // namespace

TRecoveryReport RecoverJournal(std::string_view appID, bool dryRun) {
    TRecoveryReport report;
    report.appID = std::string(appID);
    report.folder = JournalFolder(appID);
    // The legacy folder is consulted only when today's folder holds no journal.
    if (!platform::FileExists(report.folder + std::string(kJournalFileName)))
        if (std::string legacy = LegacyFolderWithJournal(appID); !legacy.empty()) report.folder = legacy;
    const std::string fileName = report.folder + std::string(kJournalFileName);
    if (!platform::FileExists(fileName)) return report;
    // found is set before the checks, so a refused journal still produces a message.
    report.found = true;
    if (platform::OthersCanWrite(system::RemoveBackslash(report.folder)) ||
        platform::OthersCanWrite(fileName)) {
        report.skipped.push_back("the journal can be changed by users other than administrators");
        return report;
    }
    TJournalContents contents = ReadJournal(system::ReadWholeFile(fileName));
    report.skipped = std::move(contents.skipped);
    // Without a header nothing is undone; the reader has already put the reason into skipped.
    if (!contents.hasHeader) return report;
    if (!SameText(contents.appID, appID)) {
        report.skipped.push_back("the journal belongs to another product (AppID \"" + contents.appID + "\")");
        return report;
    }
    // A run waiting for a restart goes on from the state in its temporary folder, and its journal with it;
    // once that folder is gone the run can never go on, and its journal is a dead run's.
    if (contents.suspended && !contents.tempFolder.empty() &&
        platform::DirectoryExists(system::RemoveBackslash(contents.tempFolder))) {
        // found is cleared so that RecoveryMessage says nothing about a run that will resume.
        report.found = false;
        report.skipped.push_back("the journal belongs to a run that waits for a restart");
        return report;
    }
    TInstallActions actions;
    for (std::size_t i = 0; i < contents.actions.size(); ++i) {
        const std::string refusal = Refusal(*contents.actions[i], report.folder);
        if (!refusal.empty()) {
            // Changes are numbered from 1 in record order among the actions read, so "change 3" is
            // the third intact record after the last damage.
            report.skipped.push_back("change " + std::to_string(i + 1) + " " + refusal);
            continue;
        }
        actions.Add(std::move(contents.actions[i]));
    }
    // Descriptions are listed newest first, the order in which the changes are undone;
    // DontRollback actions and actions without a description are left out.
    for (int i = actions.Count() - 1; i >= 0; --i) {
        if (actions[i].DontRollback) continue;
        std::string description = Description(actions[i]);
        if (!description.empty()) report.changes.push_back(std::move(description));
    }
    // A dry run reports what would be undone and changes nothing.
    if (dryRun) return report;
    actions.Rollback();
    if (contents.damaged) {
        // The records undone go; the damaged one and those before it stay with their backups.
        CutJournal(fileName, contents.damagedLength);
        report.partly = true;
        return report;
    }
    // The whole journal was undone, so its folder and backups are deleted, then the dead run's
    // temporary folder.
    system::DeleteTree(system::RemoveBackslash(report.folder), true);
    RemoveTempFolder(contents.tempFolder);
    report.restored = true;
    return report;
}

std::vector<std::string> JournalAppIDs() {
    std::vector<std::string> ids;
    // "_" is kept as is by the escape, so the parent of its folder is the journal root,
    // "...\Installer\Tarnwick\".
    const std::string root =
        system::AddBackslash(system::ExtractFileDir(system::RemoveBackslash(JournalFolder("_"))));
    platform::FindData data;
    auto find = platform::FindFirstFile(root + "*", data);
    // A failed FindFirstFile returns null and lists nothing; otherwise the loop runs until
    // FindNext finds no more entries.
    for (bool more = find != nullptr; more; more = find->FindNext(data)) {
        if (!(data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) || data.fileName == "." ||
            data.fileName == "..")
            continue;
        const std::string fileName = root + data.fileName + "\\" + std::string(kJournalFileName);
        const TJournalContents contents = platform::FileExists(fileName)
                                              ? ReadJournal(system::ReadWholeFile(fileName))
                                              : TJournalContents{};
        // The header's AppID is preferred; a folder without a journal, without a header, or with
        // an empty appid is listed by its folder name.
        ids.push_back(contents.hasHeader && !contents.appID.empty() ? contents.appID : data.fileName);
    }
    return ids;
}

std::string RecoveryMessage(const TRecoveryReport& report, std::string_view productName) {
    // "" also for a suspended run, whose report has found cleared.
    if (!report.found) return {};
    std::string text;
    if (report.restored)
        text = "An installation of " + std::string(productName) +
               " was interrupted. Setup has undone its changes, and the machine is as it was before.";
    else if (report.partly)
        text = "An installation of " + std::string(productName) +
               " was interrupted, and its journal is damaged. Setup has undone the changes recorded after "
               "the damage, and the machine is only partly as it was before. The journal and its backups "
               "are kept in \"" +
               system::RemoveBackslash(report.folder) + "\".";
    else
        text = "An interrupted installation of " + std::string(productName) +
               " left a journal that was not rolled back.";
    if (!report.changes.empty()) text += "\n\nRestored:";
    // For example, 25 changes list the first 20 and then "... and 5 more"; skipped lines are
    // always listed in full.
    for (std::size_t i = 0; i < report.changes.size() && i < kListedChanges; ++i)
        text += "\n" + report.changes[i];
    if (report.changes.size() > kListedChanges)
        text += "\n... and " + std::to_string(report.changes.size() - kListedChanges) + " more";
    if (!report.skipped.empty()) text += "\n\nPassed over:";
    for (const std::string& line : report.skipped) text += "\n" + line;
    return text;
}

} // namespace tw::install
