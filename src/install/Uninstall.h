// The uninstallation: removing the features of an installed product (all of them, or single ones in an
// add/remove run) action by action from the uninstall document, then the environment changes, the
// engine-level entries, the product's Uninstall key, the log and the maintenance copy. Every removal goes
// through the install action log first (a backup, the old value), so a failed run is rolled back by it.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "install/Actions.h"
#include "install/ItemEvents.h"
#include "install/UninstallData.h"

namespace tw::project {
class TtwMainDatabase;
class TtwSilentSettings;
} // namespace tw::project

namespace tw::install {

// What the uninstallation needs from the engine beyond the item events.
class TUninstallHost : public TItemEvents {
public:
    virtual bool Aborted() = 0;
    virtual void ClearAborted() = 0;
    // Windows is ending the session: the run stops after the current action.
    virtual bool SessionEnding() = 0;
    // EV_BEFORECMPUNINSTALL: a non-zero answer keeps the component and fails the uninstallation.
    virtual int BeforeComponentUninstall(const std::string& cmpID) = 0;
    // EV_AFTERCMPUNINSTALL.
    virtual void AfterComponentUninstall(const std::string& cmpID) = 0;
};

class TUninstallRun {
public:
    TUninstallRun(TUninstallData& data, project::TtwMainDatabase& database, TInstallActions& actions,
                  TUninstallHost& host)
        : Data(data), Database(database), Actions(actions), Host(host) {}

    TUninstallData& Data;
    project::TtwMainDatabase& Database;
    TInstallActions& Actions;
    TUninstallHost& Host;
    // The product's key of installed programs ("HKLM\...\Uninstall\<AppID>" or its HKCU form).
    std::string UninstallKey;
    // The program that runs this uninstallation (a machine path) and whether it was resumed after a restart.
    std::string RunningProgram;
    bool Resumed = false;
    // The features an add/remove run removes leave these settings too. Not owned; may be none.
    project::TtwSilentSettings* SilentSettings = nullptr;

    // The complete uninstallation; true on success.
    bool RunUninstallation();
    // Removes one feature; true on success and for a feature the document does not have.
    bool RemoveFeatureNow(std::string_view featureID);
    // Rolls back what the removals did beyond the action log: log entries, folders, keys, fonts, servers.
    void RestoreUninstallData();

    // Helpers of the actions.
    // "Uninstall.Strings.N" of the current language; empty when the project has none.
    std::string ProgressText(int number) const;
    // One step of progress, reported with the text and the item.
    void Progress(int textNumber, std::string_view item);
    // The component of the action's ID being removed; none outside a component's removal.
    TUninstallComponent* CurrentComponent = nullptr;

private:
    bool RemoveFeatures();
    bool UninstallFeature(TUninstallFeature& feature);
    bool UninstallComponent(TUninstallComponent& component);
    bool RemoveActions(TUninstallComponent& component);
    void SharedFilesOf(TUninstallComponent& component);
    // Whether a continued run's action log shows that the run before the restart lowered the file's count.
    bool CountedBeforeRestart(const std::string& cmpID, const std::string& file);
    bool ComponentStillUsed(const TUninstallFeature& feature, const std::string& cmpID) const;
    bool RemoveEnvironment();
    // Sets the variable to the value, recorded so that a rollback gives back what it held.
    void SetRecorded(const TUninstallEnvVar& variable, const std::string& value);
    // The engine-level entries; answers the created folders that are not empty yet.
    std::vector<std::string> RemoveRemaining();
    // The maintenance copy the installation wrote: its name in the uninstall folder.
    std::string MaintenanceCopy();
    void RemoveSelf(const std::string& exe, const std::vector<std::string>& folders);
    void DeleteRecorded(const std::string& path);

    // The shared files whose counts the action log records, as "component\nfile"; read once.
    std::optional<std::set<std::string, TextLess>> countedBefore_;
};

// Runs one program logged for uninstallation ("'cmd','args','folder',show,'msg',wait,check") in the
// section ("PreRunApp" or "RunApp"), when the project runs it at that stage too; false only when a plug-in
// vetoed it.
bool RunUninstallApp(TUninstallRun& run, const std::string& line, const std::string& cmpID,
                     std::string_view section);

// The value that gives an environment variable back, none when the log does not show it. Added elements
// go, the others stay; a whole value goes back to the one before it, but only while the variable still
// holds what the installation set. Emptied is only what the log shows was empty before the installation.
std::optional<std::string> RestoredValue(const TUninstallEnvVar& variable);

// Whether a logged path names a place on the machine ("X:\...") in its plain form: no "." or ".." part
// (nor one that Windows would cut down to it), so it stays where it says, and wildcards only in its last
// part, so a mask matches only in the folder it names. Other paths are left alone.
bool IsSafeLogPath(std::string_view path);
// IsSafeLogPath, with a warning for a path that is passed over.
bool UsableLogPath(std::string_view path);

// The maintenance copy's file name in the uninstall folder (variable UninstallPath, by default the
// installation folder).
inline constexpr const char* kMaintenanceCopyName = "Uninstall.exe";
// The silent settings file of an installation log: the log's name with the extension ".sss".
std::string SilentSettingsFile(const std::string& logFileName);

} // namespace tw::install
