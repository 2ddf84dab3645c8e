// The action classes, their undo and installation log entries, and the operations of the action log.
#include "install/Actions.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "install/InstallLog.h"
#include "install/Journal.h"
#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/TempFileName.h"
#include "platform/WinError.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvRestartOps.h"
#include "system/nvServerReg.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

using project::TtwFlags;
using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// ---- Persistent tables

const TXMLClass& TInstallAction::StaticClass() {
    // The base class is abstract: it has properties but no instances.
    static const TXMLClass info("TInstallAction", &TXMLObject::StaticClass(),
                                [](TXMLObject*) -> std::unique_ptr<TXMLObject> { return nullptr; },
                                {Prop("CmpID", &TInstallAction::CmpID), Prop("Flags", &TInstallAction::Flags),
                                 Prop("Log", &TInstallAction::Log), Prop("Existed", &TInstallAction::Existed),
                                 Prop("DontRollback", &TInstallAction::DontRollback)});
    // Built once, on the first call, as a function-local static; later calls return the same
    // object. ElementForClass depends on that, because it compares class objects by address.
    return info;
}

const TXMLClass& TInstallFile::StaticClass() {
    // Names TInstallAction as the base, so the action-log table below can map the "TInstallFile"
    // element to this class. The same single-build rule holds for every StaticClass here.
    static const TXMLClass info = MakeXMLClass<TInstallFile, TInstallAction>(
        "TInstallFile",
        {Prop("FileName", &TInstallFile::FileName), Prop("BackupFileName", &TInstallFile::BackupFileName),
         Prop("TmpFileName", &TInstallFile::TmpFileName), Prop("FontName", &TInstallFile::FontName),
         Prop("Moved", &TInstallFile::Moved)});
    return info;
}

const TXMLClass& TInstallReg::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallReg, TInstallAction>(
        "TInstallReg", {Prop("Key", &TInstallReg::Key), Prop("Param", &TInstallReg::Param),
                        Prop("OldType", &TInstallReg::OldType), Prop("OldValue", &TInstallReg::OldValue)});
    return info;
}

const TXMLClass& TInstallIni::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallIni, TInstallAction>(
        "TInstallIni", {Prop("IniFile", &TInstallIni::IniFile), Prop("Section", &TInstallIni::Section),
                        Prop("Param", &TInstallIni::Param), Prop("OldValue", &TInstallIni::OldValue)});
    return info;
}

const TXMLClass& TInstallShortcut::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallShortcut, TInstallAction>(
        "TInstallShortcut", {Prop("LinkFile", &TInstallShortcut::LinkFile)});
    return info;
}

const TXMLClass& TInstallFolder::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallFolder, TInstallAction>(
        "TInstallFolder", {Prop("Folder", &TInstallFolder::Folder)});
    return info;
}

const TXMLClass& TInstallRegKey::StaticClass() {
    static const TXMLClass info =
        MakeXMLClass<TInstallRegKey, TInstallAction>("TInstallRegKey", {Prop("Key", &TInstallRegKey::Key)});
    return info;
}

const TXMLClass& TInstallEnvVar::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallEnvVar, TInstallAction>(
        "TInstallEnvVar",
        {Prop("Name", &TInstallEnvVar::Name), Prop("Value", &TInstallEnvVar::Value),
         Prop("OldValue", &TInstallEnvVar::OldValue), Prop("AddPath", &TInstallEnvVar::AddPath),
         Prop("SysVar", &TInstallEnvVar::SysVar)});
    return info;
}

const TXMLClass& TInstallFontResource::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallFontResource, TInstallAction>(
        "TInstallFontResource", {Prop("FileName", &TInstallFontResource::FileName),
                                 Prop("FontName", &TInstallFontResource::FontName)});
    return info;
}

const TXMLClass& TInstallServer::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TInstallServer, TInstallAction>(
        "TInstallServer", {Prop("FileName", &TInstallServer::FileName)});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TInstallActions, xml::TXMLObjectList)

namespace {

// Holds a function that returns the class, not the class itself, so the table can be constexpr.
// Each class is still built on first use inside its own StaticClass.
struct ActionKind {
    std::string_view element;
    const TXMLClass& (*actionClass)();
};

// The element of each kind of action.
constexpr ActionKind kActionKinds[] = {
    {TInstallFile::Element, &TInstallFile::StaticClass},
    {TInstallReg::Element, &TInstallReg::StaticClass},
    {TInstallIni::Element, &TInstallIni::StaticClass},
    {TInstallShortcut::Element, &TInstallShortcut::StaticClass},
    {TInstallFolder::Element, &TInstallFolder::StaticClass},
    {TInstallRegKey::Element, &TInstallRegKey::StaticClass},
    {TInstallEnvVar::Element, &TInstallEnvVar::StaticClass},
    {TInstallFontResource::Element, &TInstallFontResource::StaticClass},
    {TInstallServer::Element, &TInstallServer::StaticClass},
};

void ShowErrorBox(const std::string& text) {
    system::ShowMessageBox("Error", text, platform::MB_OK | platform::MB_ICONHAND);
}

// Adds one backslash only when the path lacks one: "HKCU\Soft" becomes "HKCU\Soft\"; an empty path
// becomes "\".
std::string WithBackslash(std::string_view path) {
    std::string result(path);
    if (result.empty() || result.back() != '\\') result += '\\';
    return result;
}

void BroadcastFontChange() {
    platform::BroadcastMessage(platform::WM_FONTCHANGE, 0, "", 0);
}

// The registry types whose text form (as read, unexpanded) gives back the same bytes when written.
bool HasTextForm(uint32_t type) {
    // Types outside this list are saved and restored as REG_BINARY hexadecimal, while OldType
    // keeps the real type.
    return type == platform::REG_SZ || type == platform::REG_EXPAND_SZ || type == platform::REG_DWORD ||
           type == platform::REG_MULTI_SZ;
}

// The part of a registry key before its last backslash outside a quoted part ('...' or "..."); the key
// itself when it has none.
std::string ParentKey(std::string_view key) {
    // Stays npos when no backslash lies outside quotes. In that case the key comes back unchanged,
    // and ForceRegistryKeys stops its recursion there.
    std::size_t last = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (quote) {
            // Only the same quote character closes a quoted part. An unclosed quote hides every
            // later backslash: "HKCU\A\'b\c" gives "HKCU\A".
            if (key[i] == quote) quote = 0;
        } else if (key[i] == '\'' || key[i] == '"') {
            quote = key[i];
        } else if (key[i] == '\\') {
            last = i;
        }
    }
    return last == std::string_view::npos ? std::string(key) : std::string(key.substr(0, last));
}

// A name for a temporary file in the folder that no entry has yet; the file is not made.
std::string FreeTempName(const std::string& folder) {
    // Tries unique values 1 to 0xFFFF in turn and skips names already on disk. If every name is
    // taken or fails, the result is empty.
    for (uint32_t unique = 1; unique < 0x10000; ++unique) {
        std::string name = platform::GetTempFileName(folder, system::kTempNamePrefix, unique);
        if (!name.empty() && !platform::FileExists(name)) return name;
    }
    return {};
}

// The path with the file name as its folder holds it, which may differ in case from the one asked for.
std::string NameOnDisk(std::string_view path) {
    platform::FindData found;
    // When the file cannot be found, the path is returned as given. Only the last component's
    // spelling comes from the disk; the folder part stays as the caller wrote it.
    if (!platform::FindFirstFile(path, found)) return std::string(path);
    return system::AddBackslash(system::ExtractFileDir(path)) + found.fileName;
}

} // namespace

std::string FontsKey() {
    // Both keys end with a backslash. Which one is used depends on whether the system is Windows
    // NT.
    return system::IsWindowsNT() ? "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts\\"
                                 : "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts\\";
}

void TInstallAction::Reset() {
    TXMLObject::Reset();
    // Actions are logged by default after a reset. The Record methods then clear Log for dont_log
    // entries and removals.
    Log = true;
}

// ---- Undo and log entries

bool TInstallFile::NeverMoved() const {
    // A removal is recorded, with its backup name, before FlushRemovals moves the file. If the
    // backup is missing, the move never happened and the file is still in place, so Undo leaves it
    // alone. This also covers a failed move that MoveRemoved redid as a separate copy-based
    // action.
    return Moved && !platform::FileExists(BackupFileName);
}

void TInstallFile::Undo() {
    if (NeverMoved()) return;
    // A cached INI object of the file must not write it again after it was restored.
    system::FlushIniFile(FileName);
    // A loaded log does not know InUse: a temporary file still there means no restart has moved it over the
    // file in use, which therefore was never changed. (A font waits in its temporary folder instead.)
    const bool inUse = InUse || (!Flags.Contains(project::reg_font) && !TmpFileName.empty() &&
                                 platform::FileExists(TmpFileName));
    // Only the reserved or new temporary file goes. The original stays, and the backup is still
    // deleted after this branch.
    if (inUse) {
        system::DeleteFileForced(TmpFileName); // the file in use itself was never changed
    } else {
        if (Flags.Contains(project::reg_server)) system::UnregisterServer(FileName);
        // A font that existed before keeps its registry value, because only the file is swapped
        // back below.
        if (Flags.Contains(project::reg_font) && !Existed) {
            platform::RemoveFontResource(FileName);
            if (!FontName.empty()) {
                system::RegDeleteValue(FontsKey(), FontName);
                system::RegDeleteValue(FontsKey(), FontName + " (TrueType)");
            }
            BroadcastFontChange();
        }
        // An error box appears only when the delete fails and the file is still there. An already
        // missing file is not an error.
        if (!system::DeleteFileForced(FileName) && platform::FileExists(FileName))
            system::ShowError("Cannot delete " + FileName);
        if (Existed && !BackupFileName.empty()) {
            // The folder is created again in case a folder record was undone before this one. The
            // server or font is re-registered only when the copy succeeds.
            system::ForceDirectories(system::ExtractFileDir(FileName));
            if (system::CopyFile(BackupFileName, FileName)) {
                if (Flags.Contains(project::reg_server)) system::RegisterServer(FileName);
                if (Flags.Contains(project::reg_font)) {
                    platform::AddFontResource(FileName);
                    BroadcastFontChange();
                }
            } else {
                system::ShowError("Cannot copy \"" + BackupFileName + "\" to \"" + FileName + "\"");
            }
        }
    }
    // Reached on every path except a removal that never moved, including the in-use case.
    if (!BackupFileName.empty()) system::DeleteFileForced(BackupFileName);
}

void TInstallFile::WriteLogEntry() const {
    // Each installed file is appended to its component's file list. A font adds a font name to
    // file entry, and a server adds the file itself.
    AppendLogValue(ComponentSection(CmpID, LogSection::CopyFiles), FileName, "");
    if (Flags.Contains(project::reg_font) && !FontName.empty())
        WriteLogValue(ComponentSection(CmpID, LogSection::RegFonts), FontName, FileName);
    if (Flags.Contains(project::reg_server))
        WriteLogValue(ComponentSection(CmpID, LogSection::RegServers), FileName, "");
}

void TInstallReg::Undo() {
    // Writing the old data over the value keeps its place among the key's values; a value that did not
    // exist is deleted. Types without a text form were saved as their bytes in hexadecimal.
    const auto type = static_cast<uint32_t>(OldType);
    std::string data;
    const bool restorable =
        Existed && system::RegTextToData(HasTextForm(type) ? type : platform::REG_BINARY, OldValue, data);
    // If the value did not exist, or the saved text fails to convert, or the write fails, the
    // value is deleted. For example, a REG_QWORD saved as hex is parsed as REG_BINARY bytes and
    // then written with type REG_QWORD.
    if (!restorable || !system::WriteRegValue(Key, Param, type, data)) system::RegDeleteValue(Key, Param);
}

void TInstallReg::WriteLogEntry() const {
    // Key "HKCU\Software\X" with Param "Size" is logged as HKCU\Software\X\'Size'.
    WriteLogValue(DottedSection(CmpID, LogSection::AddReg), WithBackslash(Key) + "'" + Param + "'", "");
}

void TInstallIni::WriteLogEntry() const {
    // Logged as 'file','section','param', for example 'app.ini','Main','Path'.
    WriteLogValue(DottedSection(CmpID, LogSection::AddIni),
                  "'" + IniFile + "','" + Section + "','" + Param + "'", "");
}

void TInstallShortcut::WriteLogEntry() const {
    WriteLogValue(DottedSection(CmpID, LogSection::Shortcuts), LinkFile, "");
}

void TInstallFolder::Undo() {
    // Existed is true only for folders that RemoveFolder took away, so undo creates them again.
    // Folders that ForceFolders made are removed instead.
    if (Existed)
        system::ForceDirectories(Folder);
    else
        platform::RemoveDirectory(Folder); // only an empty folder goes
}

void TInstallFolder::WriteLogEntry() const {
    AppendLogValue(ComponentSection(CmpID, LogSection::CreateDirs), Folder, "");
}

void TInstallRegKey::Undo() {
    // A key that existed (removed by RemoveRegistryKey) is created again without its values; its
    // values come back through their own TInstallReg records. A created key is deleted with the
    // same false argument that RemoveRegistryKey passes.
    const system::RegPath where = system::ParseRegPath(Key);
    if (Existed)
        platform::RegCreateKey(where.root, where.subKey);
    else
        system::RegDeleteKeyPath(Key, false);
}

void TInstallRegKey::WriteLogEntry() const {
    WriteLogValue(DottedSection(CmpID, LogSection::CreateKeys), Key, "");
}

void TInstallFontResource::Undo() {
    // Loads again a font that UnloadFont removed. A return of 0 from AddFontResource counts as
    // failure.
    if (platform::AddFontResource(FileName) != 0)
        BroadcastFontChange();
    else
        ShowErrorBox("Could not restore font: " + FontName);
}

void TInstallServer::Undo() {
    // Registers again a server that UnregisterServer removed.
    if (!system::RegisterServer(FileName)) ShowErrorBox("Could not register server: " + FileName);
}

void TInstallEnvVar::Undo() {
    // Gives back the value saved as OldValue, in the system or user scope that SysVar names.
    system::SetEnvVar(Name, OldValue, SysVar);
}

void TInstallEnvVar::WriteLogEntry() const {
    // The added elements as before, then the value set and the one before it, quoted: what an
    // uninstallation needs to give the variable back, and to see that it still holds what was set.
    WriteLogValue(LogSection::EnvVars, Name,
                  std::string(SysVar ? "1" : "0") + "," + (AddPath ? Value : "") + ",'" + Value + "','" +
                      OldValue + "'");
}

// ---- The action log

const TXMLClass* TInstallActions::ClassForElement(std::string_view name) const {
    // A linear search of the table. An unknown element gives nullptr, which LoadRecord passes on
    // as a null record.
    for (const ActionKind& kind : kActionKinds)
        if (name == kind.element) return &kind.actionClass();
    return nullptr;
}

std::string TInstallActions::ElementForClass(const TXMLClass& itemClass) const {
    // Compares addresses, which works because each StaticClass always returns its one static
    // object. A class that is not in the table gives an empty element.
    for (const ActionKind& kind : kActionKinds)
        if (&itemClass == &kind.actionClass()) return std::string(kind.element);
    return {};
}

TInstallFile& TInstallActions::RecordFile(std::string_view path, TtwFlags flags, std::string_view cmpID,
                                          bool deleteExisting, std::string_view fontName) {
    TInstallFile& action = AddAction<TInstallFile>(cmpID);
    action.FileName = std::string(path);
    action.FontName = std::string(fontName);
    action.Flags = flags;
    action.Log = !flags.Contains(project::dont_log);
    // A new file has nothing to back up. The record is written ahead with no backup and no
    // temporary name.
    if (!platform::FileExists(path)) {
        WriteAhead(action);
        return action;
    }

    // A rollback gives the file back under the name it has, not the one the installation spelled.
    action.FileName = NameOnDisk(path);
    action.Existed = true;
    // The backup goes into the journal's folder when a journal runs, and otherwise into the
    // database's temporary backup path.
    const std::string backupFolder = system::AddBackslash(journal_   ? journal_->Folder()
                                                          : Database ? Database->TempBackupPath
                                                                     : "");
    system::ForceDirectories(backupFolder);
    action.BackupFileName = backupFolder + system::MakeUniqueName(backupFolder, "", "", true);
    // Flushes any cached INI writes first, so the backup holds the file's current contents.
    system::FlushIniFile(path);
    const bool backedUp = system::CopyFile(path, action.BackupFileName);
    // When the copy fails or the caller keeps the file, the record is returned with the file
    // untouched. backedUp decides whether the journal names the backup.
    if (!backedUp || !deleteExisting) {
        WriteAhead(action, true, backedUp);
        return action;
    }
    // The journal names the temporary file that the new content would take if the file is in use, before
    // that file exists: a recovery finds it there only when the file in use was left unchanged.
    const std::string folder = system::ExtractFileDir(path);
    // A temporary name is reserved only under a journal, because only the journal records it ahead
    // of time.
    if (journal_) action.TmpFileName = FreeTempName(folder);
    WriteAhead(action, true, true);
    // The name is taken back out of the action, so the action names a temporary file only when the
    // file turns out to be in use.
    const std::string reserved = std::exchange(action.TmpFileName, std::string());

    // The server is unregistered and the font unloaded before the delete, so that the delete can
    // succeed.
    if (flags.Contains(project::reg_server)) system::UnregisterServer(path);
    if (flags.Contains(project::reg_font)) {
        platform::RemoveFontResource(path);
        BroadcastFontChange();
    }
    const uint32_t attributes = platform::GetFileAttributes(path);
    if (!system::DeleteFileForced(path)) {
        platform::SetFileAttributes(path, attributes); // the file in use stays exactly as it was
        action.InUse = true;
        // The reserved name is used only if CREATE_NEW makes it, which fails when something took
        // that name meanwhile. Otherwise a name comes from GetTempFileName with unique 0. Either
        // way, ScheduleReplacements later moves this file over the original at restart.
        action.TmpFileName = !reserved.empty() && platform::CreateFile(reserved, platform::GENERIC_WRITE, 0,
                                                                       platform::CREATE_NEW)
                                 ? reserved
                                 : platform::GetTempFileName(folder, system::kTempNamePrefix, 0);
        // The Reboot variable is set whenever a file is found in use.
        if (Database) project::SetVariableBool(Database, "Reboot", true);
    }
    return action;
}

TInstallFile& TInstallActions::RecordRemoval(std::string_view path, std::string_view cmpID) {
    // Without a journal, a removal backs the file up by copy and deletes it right away.
    if (!journal_) return RemoveByCopy(path, cmpID);
    TInstallFile& action = AddAction<TInstallFile>(cmpID);
    action.FileName = std::string(path);
    action.Flags = {project::dont_log};
    action.Log = false;
    action.Existed = true;
    action.Moved = true;
    action.BackupFileName = NextBackupName();
    system::FlushIniFile(path);
    // Written ahead without forcing it to disk. The batch is made durable in FlushRemovals before
    // any of its files move.
    WriteAhead(action, false, false);
    // Holds pointers to actions in this list. Rollback clears it before deleting actions, so it
    // never points at deleted entries.
    pendingRemovals_.push_back(&action);
    // Once kBatchRecords removals are pending, the whole batch is flushed and moved.
    if (pendingRemovals_.size() >= std::size_t(TInstallJournal::kBatchRecords)) FlushRemovals();
    return action;
}

void TInstallActions::FlushRemovals() {
    if (pendingRemovals_.empty()) return;
    // The list is emptied first, so removals that MoveRemoved records through RemoveByCopy start a
    // new batch. The journal is flushed before the first move, so every moved file already has its
    // record.
    const std::vector<TInstallFile*> removals = std::exchange(pendingRemovals_, {});
    journal_->Flush();
    for (TInstallFile* action : removals) MoveRemoved(*action);
}

std::string TInstallActions::NextBackupName() {
    // A run resumed after a restart finds the folders of the runs before it.
    for (int run = 1; removalFolder_.empty(); ++run) {
        const std::string folder = journal_->Folder() + "removed" + std::to_string(run);
        if (platform::CreateDirectory(folder))
            removalFolder_ = folder + "\\";
        else if (!platform::DirectoryExists(folder))
            throw EJournalError("Cannot create the folder \"" + folder + "\" for the backups");
    }
    // The backups are numbered 1, 2, 3… inside the folder. The counter is not reset when the
    // folder changes.
    return removalFolder_ + std::to_string(++removals_);
}

void TInstallActions::MoveRemoved(TInstallFile& action) {
    // A file already gone counts as done.
    if (platform::MoveFile(action.FileName, action.BackupFileName) || !platform::FileExists(action.FileName))
        return;
    // Adds a second, copy-based record. The first record's backup never appears, so its NeverMoved
    // makes its undo do nothing.
    RemoveByCopy(action.FileName, action.CmpID); // in use, or on another device
}

TInstallFile& TInstallActions::RemoveByCopy(std::string_view path, std::string_view cmpID) {
    TInstallFile& action = RecordFile(path, {project::dont_log}, cmpID, true);
    // For a file in use, the temporary file is deleted and the name cleared. ScheduleReplacements
    // then schedules a delete at restart instead of a replacement.
    if (!action.InUse) return action;
    system::DeleteFileForced(action.TmpFileName); // no new content: the file is deleted at the restart
    action.TmpFileName.clear();
    return action;
}

TInstallReg& TInstallActions::RecordRegValue(std::string_view key, std::string_view param, TtwFlags flags,
                                             std::string_view cmpID) {
    TInstallReg& action = AddAction<TInstallReg>(cmpID);
    action.Key = std::string(key);
    action.Param = std::string(param);
    action.Flags = flags;
    action.Log = !flags.Contains(project::dont_log);
    const system::RegPath where = system::ParseRegPath(key);
    platform::RegValue old;
    // Existed stays false, and OldValue empty, when the query fails for any reason. This records
    // the value only; it does not change it.
    action.Existed = platform::RegQueryValue(where.root, where.subKey, param, old) == platform::ERROR_SUCCESS;
    if (action.Existed) {
        // The text form, unexpanded; the bytes in hexadecimal for a type that has none.
        action.OldType = static_cast<int32_t>(old.type);
        if (!HasTextForm(old.type)) old.type = platform::REG_BINARY;
        action.OldValue = system::RegDataToText(old, false);
    }
    WriteAhead(action);
    return action;
}

TInstallFile* TInstallActions::FindFile(std::string_view path) const {
    // The index is rebuilt when the list was rearranged or shrank below the indexed count.
    // Otherwise only new entries are added: a list grown from 10 to 12 indexes entries 10 and 11.
    if (files_.rearrangements != Rearrangements() || files_.indexed > Count())
        files_ = FileIndex{Rearrangements(), 0, {}};
    for (; files_.indexed < Count(); ++files_.indexed)
        if (auto* file = dynamic_cast<TInstallFile*>(&(*this)[files_.indexed]))
            files_.byName.try_emplace(file->FileName, file);
    auto found = files_.byName.find(path);
    return found == files_.byName.end() ? nullptr : found->second;
}

void TInstallActions::DropLast() {
    // Removes the record just added when its change failed. The record already written to the
    // journal stays.
    Delete(Count() - 1);
}

bool TInstallActions::ForceFolders(std::string_view path, bool log, std::string_view cmpID) {
    const std::string folder = system::RemoveBackslash(path);
    // Paths of two characters or fewer, such as "C:" or "", are never created.
    if (folder.size() <= 2) return false;
    if (platform::DirectoryExists(folder)) return true;
    const std::string parent = system::ExtractFileDir(folder);
    if (parent == folder) return false;
    // Parents are recorded before children. Rollback, which works from last to first, therefore
    // removes child folders before their parents. The parent's result is not checked; a failed
    // parent makes this CreateDirectory fail.
    ForceFolders(parent, log, cmpID);
    // Recorded before it is made, so that a record exists for every change; dropped when nothing was made.
    TInstallFolder& action = AddAction<TInstallFolder>(cmpID);
    action.Folder = folder;
    action.Log = log;
    WriteAhead(action);
    if (platform::CreateDirectory(folder)) return true;
    DropLast();
    return false;
}

void TInstallActions::ForceRegistryKeys(std::string_view key, bool log, std::string_view cmpID) {
    const std::string path = system::RemoveBackslash(key);
    // Stops at an empty path, a root name or a key that exists. Parents are recorded first, as in
    // ForceFolders.
    if (path.empty() || system::IsRegRootName(path) || system::RegKeyExists(path)) return;
    const std::string parent = ParentKey(path);
    // A path with no backslash outside quotes is its own parent, which ends the recursion.
    if (parent == path) return;
    ForceRegistryKeys(parent, log, cmpID);
    TInstallRegKey& action = AddAction<TInstallRegKey>(cmpID);
    action.Key = path;
    action.Log = log;
    WriteAhead(action);
    const system::RegPath where = system::ParseRegPath(path);
    if (platform::RegCreateKey(where.root, where.subKey) != platform::ERROR_SUCCESS) DropLast();
}

// A removal of what is not there is not recorded: a recovery would make it.
bool TInstallActions::RemoveFolder(std::string_view folder, std::string_view cmpID) {
    if (!platform::DirectoryExists(folder)) return false;
    TInstallFolder& action = AddAction<TInstallFolder>(cmpID);
    action.Folder = std::string(folder);
    action.Log = false;
    // Existed is set so that undo creates the folder again.
    action.Existed = true;
    WriteAhead(action);
    if (platform::RemoveDirectory(folder)) return true;
    DropLast();
    return false;
}

bool TInstallActions::RemoveRegistryKey(std::string_view key, bool withSubkeys, std::string_view cmpID) {
    // A missing key is not recorded and gives false.
    if (!system::RegKeyExists(key)) return false;
    TInstallRegKey& action = AddAction<TInstallRegKey>(cmpID);
    action.Key = std::string(key);
    action.Log = false;
    action.Existed = true;
    WriteAhead(action);
    if (system::RegDeleteKeyPath(key, withSubkeys)) return true;
    DropLast();
    return false;
}

bool TInstallActions::RemoveRegistryTree(std::string_view key, std::string_view cmpID) {
    const std::string parent = system::RemoveBackslash(key);
    const system::RegPath where = system::ParseRegPath(parent);
    std::vector<std::string> subkeys;
    // Depth first: every subkey's tree is recorded and removed before this key's values are
    // recorded.
    platform::RegEnumKeys(where.root, where.subKey, subkeys);
    for (const std::string& subkey : subkeys) RemoveRegistryTree(parent + "\\" + subkey, cmpID);
    std::vector<std::pair<std::string, platform::RegValue>> values;
    platform::RegEnumValues(where.root, where.subKey, values);
    // Records each value's old data without deleting it; the values go with the key below. On
    // rollback the key is created first (it is the later record), and then the values are written
    // back.
    for (const auto& value : values) RecordRegValue(parent, value.first, {project::dont_log}, cmpID);
    // Removes the now subkey-free key. Only the top key's result is returned.
    return RemoveRegistryKey(parent, false, cmpID);
}

bool TInstallActions::UnloadFont(std::string_view fileName, std::string_view fontName,
                                 std::string_view cmpID) {
    const std::vector<std::string> loaded = platform::FontResources();
    // Fonts are matched by file name with SameText. A font that is not loaded is neither recorded
    // nor unloaded.
    if (std::none_of(loaded.begin(), loaded.end(),
                     [&](const std::string& font) { return SameText(font, fileName); }))
        return false;
    TInstallFontResource& action = AddAction<TInstallFontResource>(cmpID);
    action.FileName = std::string(fileName);
    action.FontName = std::string(fontName);
    action.Log = false;
    action.Existed = true;
    WriteAhead(action);
    if (platform::RemoveFontResource(fileName)) return true;
    DropLast();
    return false;
}

bool TInstallActions::UnregisterServer(std::string_view fileName, std::string_view cmpID) {
    // Recorded without a check. Unlike the other removals, the record stays when the call fails.
    TInstallServer& action = AddAction<TInstallServer>(cmpID);
    action.FileName = std::string(fileName);
    action.Log = false;
    action.Existed = true;
    WriteAhead(action);
    return system::UnregisterServer(fileName);
}

void TInstallActions::Rollback() {
    // These actions are deleted below, so the pointers to them are dropped first. Their files have
    // not moved yet.
    pendingRemovals_.clear(); // their files stay where they are
    while (Count() > 0) {
        TInstallAction& action = (*this)[Count() - 1];
        // Undone last to first. DontRollback records are dropped without undo. The journal is
        // removed at the end.
        if (!action.DontRollback) action.Undo();
        DropLast();
    }
    EndJournal();
}

void TInstallActions::ScheduleReplacements() const {
    for (int i = 0; i < Count(); ++i) {
        auto* file = dynamic_cast<TInstallFile*>(&(*this)[i]);
        // Only files found in use are touched. With a temporary file, it replaces the original at
        // restart; without one, the original is deleted at restart.
        if (!file || !file->InUse) continue;
        if (file->TmpFileName.empty())
            system::DeleteAtRestart(file->FileName);
        else
            system::ReplaceAtRestart(file->TmpFileName, file->FileName);
    }
}

void TInstallActions::WriteLog() const {
    if (!LoggingPossible()) return;
    // Only records with Log set are written, in list order.
    for (int i = 0; i < Count(); ++i)
        if ((*this)[i].Log) (*this)[i].WriteLogEntry();
}

void TInstallActions::LogInstalledFeature(std::string_view featureID) const {
    WriteLogValue(LogSection::InstalledFeature, featureID, "");
}

TInstallActions::TInstallActions(xml::TXMLObject* owner) : TXMLObjectList(owner) {}

TInstallActions::~TInstallActions() = default;

void TInstallActions::StartJournal(std::string_view appID, std::string_view tempFolder) {
    // Only the first call creates the journal. Later calls keep it and ignore their arguments.
    if (!journal_) journal_ = std::make_unique<TInstallJournal>(appID, tempFolder);
}

void TInstallActions::WriteAhead(const TInstallAction& action, bool durable) const {
    // Without a journal, nothing is written ahead.
    if (journal_) journal_->Append(RecordText(action), durable);
}

void TInstallActions::WriteAhead(const TInstallFile& action, bool durable, bool backedUp) const {
    // The backup is named only when the copy was made.
    if (journal_) journal_->Append(RecordText(action), durable, backedUp ? action.BackupFileName : "");
}

void TInstallActions::SuspendJournal() {
    if (!journal_) return;
    // Moves the pending removals first. The folder is then forgotten, so the resumed run picks the
    // next free "removedN" folder.
    FlushRemovals();
    removalFolder_.clear();
    journal_->Flush();
    journal_->MarkSuspended();
    journal_.reset();
}

void TInstallActions::EndJournal() {
    if (!journal_) return;
    FlushRemovals();
    removalFolder_.clear();
    // Deletes the journal once the run is finished or rolled back. EndJournal moves pending
    // removals just as SuspendJournal does.
    journal_->Remove();
    journal_.reset();
}

std::string TInstallActions::RecordText(const TInstallAction& action) const {
    // The record is written under the element that the table gives for the action's class.
    return action.SaveToText(ElementForClass(action.Class()));
}

std::unique_ptr<TInstallAction> TInstallActions::LoadRecord(const xml::TXMLTag& tag) const {
    const TXMLClass* actionClass = ClassForElement(tag.Name());
    // An element that is not in the table gives no record.
    if (!actionClass) return nullptr;
    std::unique_ptr<TXMLObject> object = actionClass->Create(nullptr);
    object->Assign(tag);
    // The cast is sound because every class in the table is made with TInstallAction as its base.
    // The new action has no owner, and the caller owns it.
    return std::unique_ptr<TInstallAction>(static_cast<TInstallAction*>(object.release()));
}

} // namespace tw::install
