// The file phase of an installation: the files of the selected components extracted from the prepared
// packages or copied from beside the setup, each one decided (write, keep, ask), counted when shared,
// and recorded with its backup in the action log; the marked files removed; COM servers registered and
// fonts installed after the phase.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "install/Actions.h"
#include "install/ItemEvents.h"
#include "platform/AsciiCase.h"
#include "project/TWConditions.h"
#include "system/nvFileUtils.h"

namespace tw::project {
class TtwComponent;
class TtwFile;
class TtwFileInfo;
class TtwMainDatabase;
class TtwPackage;
} // namespace tw::project

namespace tw::install {

// What the file phase needs from the engine beyond the item events.
class TFileHost : public TItemEvents {
public:
    virtual bool Aborted() = 0;
    // Sets or clears the flag alone, without telling anyone (a failed external copy).
    virtual void SetAborted(bool aborted) = 0;
    // Sets Aborted and tells the plug-ins (EV_ABORTINSTALL).
    virtual void AbortInstall() = 0;
    // ProgressPosition += bytes.
    virtual void AddProgress(int64_t bytes) = 0;
    // EV_FILEVERSIONCONFLICT with the destination path; the dispatcher's answer.
    virtual int VersionConflict(const std::string& path) = 0;
    // The machine protects the file against replacement.
    virtual bool IsProtectedFile(const std::string& path) = 0;
    // The media prompt for a cabinet volume missing from `folder`: true with `folder` now holding it, false
    // after it aborted the installation.
    virtual bool LocateVolume(const std::string& volume, std::string& folder) = 0;
};

// The answer to a newer installed file: 1 keep it, 2 replace it, 3 keep all, 4 replace all.
constexpr int kKeepFile = 1, kReplaceFile = 2, kKeepAll = 3, kReplaceAll = 4;

class TFilePhase {
public:
    TFilePhase(project::TtwMainDatabase& database, TInstallActions& actions, TFileHost& host,
               std::string unpackModulePath, bool repairMode);

    // Runs the whole phase (meant for the worker thread); false after a failure or an abort.
    bool InstallFiles();

    // The extraction's callbacks, public for the external copy and for tests: 1 write to `dest`, 0 skip,
    // -1 stop.
    int FileStart(const std::string& source, int64_t size, uint32_t attributes, system::TDateTime date,
                  std::string& dest);
    int FileEnd();
    // The version answer in force (1 at the start of the phase).
    int VersionConflictAnswer() const { return versionAnswer_; }

    // Selects the item whose file is handled next (the external copy and tests).
    void SetCurrentItem(project::TtwPackage* package, project::TtwComponent& component,
                        project::TtwFile& item, bool external);

private:
    bool ExtractPackage(project::TtwPackage& package);
    bool AllEntriesFound(project::TtwPackage& package);
    bool AllListedFilesFound(project::TtwPackage& package);
    bool CopyExternalFiles(project::TtwPackage* package, project::TtwComponent& component);
    void CopyMask(const std::string& mask);
    void CopyExternalFile(const std::string& source);
    void CreateEmptyFolders();
    project::TtwFile* FindCabinetItem(const std::string& entry);
    project::TtwComponent* FindComponent(std::string_view id);
    const project::TtwFileInfo* FindFileInfo(std::string_view name);
    std::string Destination(const std::string& source) const;
    bool SkipNewerFile(const std::string& dest);
    int SkipFile(const std::string& source, const std::string& dest, int64_t size, int block);
    int CreateFolder(const std::string& dest);
    // `vacant`: nothing, neither file nor folder, was found at the destination.
    int WriteFile(std::string& dest, const project::TtwFileInfo* info, bool vacant);
    bool CountShared(const std::string& path);
    int ProgressOfWrite(uint32_t bytes, const std::string& path);
    project::TtwContext Context() const;

    project::TtwMainDatabase& database_;
    TInstallActions& actions_;
    TFileHost& host_;
    std::string unpackModulePath_;
    bool repairMode_;

    int versionAnswer_ = kKeepFile;
    bool externalMode_ = false, copyFailed_ = false, fromCD_ = false;
    project::TtwPackage* package_ = nullptr;
    project::TtwComponent* component_ = nullptr;
    project::TtwFile* item_ = nullptr;
    int searchPosition_ = 0;
    int currentBlock_ = 0;
    std::string currentFile_;
    std::string staged_; // the journal's name for the content of the file being written
    bool existedBefore_ = false;
    std::string copyKey_;
    std::unordered_set<const project::TtwFile*> extracted_; // items that a cabinet entry was found for
    std::unordered_set<std::string, TextHash, TextEqual> entriesSeen_; // of the package being extracted
    std::unordered_map<std::string, project::TtwComponent*, TextHash, TextEqual> components_;
    std::unordered_map<const project::TtwPackage*,
                       std::unordered_map<std::string, const project::TtwFileInfo*, TextHash, TextEqual>>
        fileInfos_;
};

// The shared-file count of `path` goes up once per installation (the log's SharedFiles section of the
// component remembers it), recorded so that a rollback restores it; `existedBefore` counts the file
// already there as one user. False when the count cannot be written.
bool IncrementSharedCount(TInstallActions& actions, std::string_view cmpID, const std::string& path,
                          bool existedBefore);

// Per component: the files its items mark for removal are backed up and deleted. True.
bool RemoveMarkedFiles(project::TtwContext package, project::TtwComponent& component,
                       TInstallActions& actions, TFileHost& host);
// Copies a file of the engine into place, recorded; true when the source does not exist.
bool CopySystemFile(TInstallActions& actions, const std::string& source, const std::string& dest,
                    bool logged);
// The files recorded with reg_server, registered in the order of the log.
bool RegisterServers(TInstallActions& actions, TItemEvents& events, project::TtwContext context);
// The fonts that the file phase left in the temporary fonts folder, installed and registered.
bool InstallFonts(TInstallActions& actions, TItemEvents& events, project::TtwContext context,
                  bool repairMode);
bool InstallFont(TInstallActions& actions, project::TtwContext context, std::string fontName,
                 const std::string& source, std::string dest, project::TtwFlags flags, bool repairMode);

// "HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs"
extern const char* const kSharedDllsKey;

} // namespace tw::install
