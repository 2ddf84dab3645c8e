// The install action log: every change an installation makes is recorded here before the next change, so a
// failed run can be undone in reverse order, a successful one writes the installation log from it, and a run
// suspended for a restart saves it as the state document "installactions".
//
// Compatibility rules of the stored format. Each action is one element named by its kind (the element
// names below never change), with its persistent properties as attributes; an element of a kind this
// version does not know yields no action, so a newer document still loads. Properties that keep their
// value at creation are not written, which is why `Log` (true at creation) appears only when false. Every
// action is complete in itself, so one record can be written or read alone (RecordText, LoadRecord).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"
#include "project/TWTypes.h"
#include "xml/nvXMLObjects.h"

namespace tw::project {
class TtwMainDatabase;
}

namespace tw::install {

class TInstallJournal;

class TInstallAction : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;

    std::string CmpID; // the component the action belongs to; empty for engine-level actions
    project::TtwFlags Flags;
    bool Log = true; // the action writes entries into the installation log
    bool Existed = false;
    bool DontRollback = false;

    // Loading starts from the values at creation, not from zero: a loaded action whose document leaves out
    // `Log` (written only when false) must log, or a resumed run would write no installation log.
    void Reset() override;

    // Reverses the change. Never stops a rollback: failures to restore a file are shown, others are silent.
    virtual void Undo() = 0;
    // Writes the action's entries into the installation log.
    virtual void WriteLogEntry() const = 0;
};

class TInstallFile : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "file";

    std::string FileName;
    std::string BackupFileName;
    std::string TmpFileName;
    std::string FontName;
    // The file could not be deleted because it is open: the new content goes to TmpFileName and replaces it
    // at the next restart. Not saved: the replacement is scheduled before a restart.
    bool InUse = false;
    // The backup is the file itself, moved into the backup folder after its record was written: a backup
    // that is not there means the file was never moved and stays as it is.
    bool Moved = false;

    // A removal whose file was never moved: there is nothing to undo.
    bool NeverMoved() const;

    void Undo() override;
    void WriteLogEntry() const override;
};

class TInstallReg : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "reg";

    std::string Key;
    std::string Param;
    int32_t OldType = 0; // the Windows type code of the value that existed
    std::string OldValue;

    void Undo() override;
    void WriteLogEntry() const override;
};

class TInstallIni : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "ini";

    std::string IniFile;
    std::string Section;
    std::string Param;
    std::string OldValue;

    // The INI file itself is restored or deleted by its own file action.
    void Undo() override {}
    void WriteLogEntry() const override;
};

class TInstallShortcut : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "shortcut";

    std::string LinkFile;

    // The link file is restored or deleted by its own file action.
    void Undo() override {}
    void WriteLogEntry() const override;
};

// A folder the run created, or (Existed) one it removed: the undo removes it if empty, or makes it again.
class TInstallFolder : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "folder";

    std::string Folder;

    void Undo() override;
    void WriteLogEntry() const override;
};

// A registry key the run created, or (Existed) one it removed: the undo deletes it without its subkeys, or
// creates it again.
class TInstallRegKey : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "regkey";

    std::string Key;

    void Undo() override;
    void WriteLogEntry() const override;
};

// A font resource the run unloaded (an uninstallation): the undo loads it again. Never in the installation
// log.
class TInstallFontResource : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "fontresource";

    std::string FileName;
    std::string FontName;

    void Undo() override;
    void WriteLogEntry() const override {}
};

// A COM server the run unregistered (an uninstallation): the undo registers it again. Never in the
// installation log.
class TInstallServer : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "server";

    std::string FileName;

    void Undo() override;
    void WriteLogEntry() const override {}
};

class TInstallEnvVar : public TInstallAction {
    TW_XML_CLASS

public:
    using TInstallAction::TInstallAction;
    static constexpr std::string_view Element = "envvar";

    std::string Name;
    std::string Value;
    std::string OldValue;
    bool AddPath = false;
    bool SysVar = false;

    void Undo() override;
    void WriteLogEntry() const override;
};

// The registry key under which the platform family keeps its installed fonts.
std::string FontsKey();

class TInstallActions : public xml::TXMLObjectList {
    TW_XML_CLASS

public:
    explicit TInstallActions(xml::TXMLObject* owner = nullptr);
    ~TInstallActions() override;
    static constexpr std::string_view RootElement = "installactions";

    // The run's database: its TempBackupPath holds the backup copies, and its variable Reboot is set when a
    // file in use must wait for a restart. Not owned.
    project::TtwMainDatabase* Database = nullptr;

    TInstallAction& operator[](int index) const { return static_cast<TInstallAction&>(GetItem(index)); }

    // Appends a new action of the class with its values at creation and the component.
    template <class Action> Action& AddAction(std::string_view cmpID) {
        auto action = std::make_unique<Action>(this);
        action->CmpID = std::string(cmpID);
        Action& added = *action;
        Add(std::move(action));
        return added;
    }
    // Records a file about to be written or removed: an existing file is backed up, and with
    // `deleteExisting` deleted (a file in use gets a temporary name for its new content and Reboot is set).
    // A font file's record carries the name the font is registered under, so an undo removes that too.
    TInstallFile& RecordFile(std::string_view path, project::TtwFlags flags, std::string_view cmpID,
                             bool deleteExisting, std::string_view fontName = {});
    // Records the removal of an existing file, named as its folder holds it (as a search found it); not
    // logged. With a journal the file itself becomes its backup: it moves into the journal folder at the next
    // FlushRemovals, once its record is on the disk, so that removals cost no copy and one flush per batch. A
    // file that cannot be moved then takes RecordFile's way (a file in use goes at the next restart).
    // Without a journal, as RecordFile.
    TInstallFile& RecordRemoval(std::string_view path, std::string_view cmpID);
    // Makes the records of the removals so far durable and moves their files. Throws EJournalError.
    void FlushRemovals();
    // Records a registry value about to be written or deleted: whether it existed, and its old type and
    // data, so that a rollback writes it back or deletes it; `flags` as for RecordFile.
    TInstallReg& RecordRegValue(std::string_view key, std::string_view param, project::TtwFlags flags,
                                std::string_view cmpID);
    // The first file action of the path (ignoring case); none when there is none. Looked up through an
    // index, so an action's FileName must not change once the action has been looked up.
    TInstallFile* FindFile(std::string_view path) const;
    // Creates every missing folder of the path, parents first, and records each one it creates; `log` says
    // whether the installation log lists them. True when the folder was found or made; false when it was
    // not made, or the path is too short to tell (a drive).
    bool ForceFolders(std::string_view path, bool log, std::string_view cmpID);
    // The same for registry keys.
    void ForceRegistryKeys(std::string_view key, bool log, std::string_view cmpID);
    // The removals of an uninstallation, each recorded before it is made (and dropped again when it fails,
    // having changed nothing); true when it was made. None of them goes into the installation log.
    // An empty folder.
    bool RemoveFolder(std::string_view folder, std::string_view cmpID);
    // A registry key, with its subkeys or only when it has none; the undo makes the key alone again.
    bool RemoveRegistryKey(std::string_view key, bool withSubkeys, std::string_view cmpID);
    // A registry key with all its subkeys: each key's values are recorded before it goes, the deepest keys
    // first, so that the undo makes every key again and writes its values back.
    bool RemoveRegistryTree(std::string_view key, std::string_view cmpID);
    // A font resource.
    bool UnloadFont(std::string_view fileName, std::string_view fontName, std::string_view cmpID);
    // A COM server's registration; also a failed unregistration stays recorded, as it may have removed a
    // part of the registration.
    bool UnregisterServer(std::string_view fileName, std::string_view cmpID);
    // Undoes every action from the last to the first (passing over those marked DontRollback) and empties
    // the list.
    void Rollback();
    // Files in use: their new content replaces them, or they are deleted, at the next restart.
    void ScheduleReplacements() const;
    // When logging is possible, every action marked for the log writes its entries, in list order.
    void WriteLog() const;
    void LogInstalledFeature(std::string_view featureID) const;

    // The journal: once started, every action is written ahead to the machine before its change is made,
    // and backups are kept beside it. `tempFolder` is the run's temporary folder. Throws EJournalError.
    void StartJournal(std::string_view appID, std::string_view tempFolder);
    TInstallJournal* Journal() const { return journal_.get(); }
    // Writes the action ahead; without `durable` (a file staged in the journal) it may wait for the next
    // flush. Nothing without a journal. Throws EJournalError: the change must not be made.
    void WriteAhead(const TInstallAction& action, bool durable = true) const;
    // The same for a file action; with `backedUp` its backup copy is flushed too.
    void WriteAhead(const TInstallFile& action, bool durable, bool backedUp) const;
    // A run waiting for a restart keeps its journal for the resumed run; a run that is over removes it.
    void SuspendJournal();
    void EndJournal();

    // One action as a document of its own element, and back; none for an element of an unknown kind.
    std::string RecordText(const TInstallAction& action) const;
    std::unique_ptr<TInstallAction> LoadRecord(const xml::TXMLTag& tag) const;

    const xml::TXMLClass* ClassForElement(std::string_view name) const override;
    std::string ElementForClass(const xml::TXMLClass& itemClass) const override;

private:
    // The first file action of each path, for the actions [0, indexed) as the list stood after
    // `rearrangements` changes; later ones are added at the next lookup.
    struct FileIndex {
        uint64_t rearrangements = 0;
        int indexed = 0;
        std::unordered_map<std::string, TInstallFile*, TextHash, TextEqual> byName;
    };
    void DropLast();

    // RecordFile's removal: a backup copy; a file in use is deleted at the next restart.
    TInstallFile& RemoveByCopy(std::string_view path, std::string_view cmpID);
    // A new name for a moved backup, in a folder of the run's own in the journal folder, which the first
    // name makes. Throws EJournalError.
    std::string NextBackupName();
    void MoveRemoved(TInstallFile& action);

    mutable FileIndex files_;
    std::unique_ptr<TInstallJournal> journal_;
    std::vector<TInstallFile*> pendingRemovals_; // recorded, not yet moved
    std::string removalFolder_;                  // with backslash; empty until the first removal
    int64_t removals_ = 0;
};

} // namespace tw::install
