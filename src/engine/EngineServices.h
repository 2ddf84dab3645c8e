// The services of other subsystems that the main sequence calls: package preparation, the predefined
// variables, languages and feature selection, the installation and uninstallation runs, the closing of the
// action log and the rollback. Each has a default that does what a setup without that service does, so the
// sequence runs whole while the services join one by one.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tw::project {
class TtwMainDatabase;
class TtwPackage;
} // namespace tw::project

namespace tw::engine {

struct TtwEngineServices {
    // Writes the cabinet extraction module to the path; false, after the error box, when the engine
    // carries none.
    std::function<bool(const std::string& path)> WriteUnpackModule;
    std::function<bool(project::TtwPackage& package)> PreparePackage;
    std::function<bool()> ExtractPackages;
    std::function<bool(project::TtwPackage& package)> LoadPackageDatabase;
    // The media prompt: true when `folder` + `file` exists, possibly after a plug-in named another folder.
    std::function<bool(const std::string& file, std::string& folder)> LocatePackageFile;
    // Whether the file is a setup file of the running product (its project's AppID), the only program a
    // maintenance run hands itself to.
    std::function<bool(const std::string& file)> IsProductSetup;
    // Writes the maintenance copy of the setup file (the engine and the project, no payload) to the path.
    std::function<bool(const std::string& path)> WriteMaintenanceCopy;
    // The text of an enciphered database file ("maindb", "packagedb").
    std::function<std::string(const std::string& path)> ReadDatabaseFile;

    // The variables at the start of the run: a fresh run's overrides, then the predefined variables.
    std::function<void()> DefineStartVariables;
    // Switches the language; false when the project has no table of its own for it.
    std::function<bool(const std::string& lngID)> SetLanguage;
    // The initial selection: install type (the silent settings' first) or features; and a resumed run's.
    std::function<void(const std::string& silentInstallType)> PreselectFresh;
    std::function<void()> PreselectResumed;
    // The action of the per-feature list of an add/remove run for a feature (0 none, 1 install, 2 remove,
    // 3 no reinstall); -1 when the list has no entry for it.
    std::function<int(const std::string& featureID)> FeatureAction;
    // Selects or deselects one feature as the wizard would.
    std::function<void(const std::string& featureID, bool select)> SetFeature;

    // Loads the state files of a suspended run from its temporary folder; false when they cannot be read.
    std::function<bool(const std::string& tempFolder)> LoadStateFiles;
    // Runs the applications of the components of package 0 that start at the given stage; false on failure.
    std::function<bool(int whenStart)> RunApplications;
    // Switches on the writing of the installation log.
    std::function<void()> StartInstallLog;
    // Add/remove and uninstallation: reads what the installed product recorded and, for add/remove, which
    // features to install or remove. A continued uninstallation completes what its state does not keep.
    std::function<void()> LoadMaintenanceData;
    // The progress totals of the run that follows.
    std::function<void()> ComputeProgressTotals;
    // Add/remove: removes the features that were deselected; false on failure.
    std::function<bool()> RemoveFeatures;
    // The installation and uninstallation runs; true on success.
    std::function<bool()> RunInstallation;
    std::function<bool()> RunUninstallation;
    // Finishes a successful run (the action log into the installation log; a suspended run's state).
    std::function<bool()> FinishRun;
    // Rolls back what the run did.
    std::function<void()> Rollback;
    // A failed run whose project disabled the rollback: tells the user that what it removed stays removed.
    std::function<void()> RollbackDisabled;
    // Saves the run's state to continue after a restart at the stage given (a session end during a
    // run-application stage).
    std::function<void(int installState, const std::string& stateData)> SuspendForResume;
};

// The services of this build, with the defaults where a subsystem is not part of it yet.
TtwEngineServices DefaultEngineServices();

} // namespace tw::engine
