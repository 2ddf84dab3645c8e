// The engine's run state: one record per process with the run's paths, flags, language list and progress,
// owning the project database, the evaluator, the parameter blocks, the message names and the plug-ins.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/EnginePackageHost.h"
#include "engine/EngineServices.h"
#include "engine/InstallThreadControl.h"
#include "engine/PlugImpl.h"
#include "install/Actions.h"
#include "install/DispatchItemEvents.h"
#include "install/UninstallData.h"
#include "platform/Mutex.h"
#include "plugins/TWMessages.h"
#include "plugins/TWPlugins.h"
#include "project/FeatureActions.h"
#include "project/FeatureSelection.h"
#include "project/LanguageTables.h"
#include "project/ProjectNotifications.h"
#include "project/TWClasses.h"
#include "script/Evaluator.h"

namespace tw::engine {

struct TtwRunState;
// EV_INSTALLPROGRESS with the texts and the percentage of the progress counters, when any of them changed.
void ReportProgress(TtwRunState& state, const std::string& text, const std::string& itemText);

// The project's notifications, sent to the plug-ins as EV_FEATURESTATECHANGED, EV_INSTALLTYPECHANGED and
// EV_LANGUAGECHANGED.
class TtwFeatureEvents : public project::TtwProjectNotifications {
public:
    explicit TtwFeatureEvents(TtwRunState& state) : state_(state) {}
    void FeatureStateChanged(const std::string& featureID, int state) override;
    void InstallTypeChanged(const std::string& installTypeID) override;
    void LanguageChanged(const std::string& lngID) override;

private:
    TtwRunState& state_;
};

// The loaded plug-ins as the language strings look them up ("{Name}" prefixes, a plug-in's own tables).
class TtwPluginNames : public project::TtwPluginDirectory {
public:
    explicit TtwPluginNames(const plugins::TPluginList& plugins) : plugins_(plugins) {}
    std::string PluginNameOf(uint32_t pluginKey) const override;
    uint32_t PluginKeyOf(std::string_view pluginName) const override;

private:
    const plugins::TPluginList& plugins_;
};

struct TtwRunState {
    TtwRunState();
    ~TtwRunState();
    TtwRunState(const TtwRunState&) = delete;
    TtwRunState& operator=(const TtwRunState&) = delete;

    std::vector<std::string> Arguments; // the command line after the program name
    std::string ExeName;
    std::string TempFolder; // with trailing backslash
    std::string RunID;      // a suspended run's random identifier, in its folder and on its RunOnce line
    std::string UnpackModulePath;
    bool MainWindow = false;
    bool Resuming = false;
    // Written by one thread and polled by the other.
    std::atomic<bool> Aborted = false;
    std::atomic<bool> Suspended = false;
    std::atomic<bool> SessionEnding = false;
    // Main thread only: a worker thread runs (RunOnWorker), and the stage at which a session end met
    // meanwhile suspends the run once the worker has stopped, so that nothing changes the state files'
    // contents while they are written.
    bool WorkerRunning = false;
    std::optional<std::pair<project::TtwInstallState, std::string>> SuspensionAfterWorker;
    bool RepairMode = false, UninstallMode = false, AddRemoveMode = false;
    bool AllowAddRemove = true, AllowRepair = true;
    bool RebootAtExit = false;
    std::unique_ptr<platform::MutexHandle> SetupMutex;
    std::vector<std::pair<std::string, std::string>> LanguageList; // LngID and display name
    std::string LogFileName;
    std::string UninstallKey;
    void* SfcIsFileProtected = nullptr;
    int64_t ProgressPosition = 0, ProgressTotal = 0, ProgressStep = 0;
    int64_t DataTotal = 0; // the bytes the file phase writes
    int32_t LastPercent = -1;
    std::string LastText, LastItemText;
    int ExitCode = 0;

    project::TtwMainDatabase Database;
    project::TtwSilentSettings SilentSettings;
    project::TFeaturesList FeaturesList;
    script::TtwEvaluator Evaluator;
    plugins::TtwMessageParamsBlocks Blocks;
    plugins::TMessageStore Messages;
    plugins::TPluginList Plugins{Blocks, Messages, Database};
    install::TInstallActions Actions;
    install::TUninstallData UninstallData;
    TtwEngineServices Services;
    TtwFeatureEvents FeatureEvents{*this};
    TtwInstallThreadControl InstallThread;
    TtwEngineCommands Commands{*this};
    TtwEnginePackageHost PackageHost{*this};
    TtwPluginNames PluginNames{Plugins};
    // The events around the items of a run, with the progress counters stepped and reported here.
    install::TDispatchItemEvents ItemEvents{Plugins, [this] { ProgressPosition += ProgressStep; },
                                            [this](std::string_view text, std::string_view itemText) {
                                                ReportProgress(*this, std::string(text),
                                                               std::string(itemText));
                                            }};
};

// The run state of the process while an engine runs; nullptr otherwise.
TtwRunState* CurrentRunState();

// Sends one of the engine's events (sender 0) with a block built from the values (none: no block).
int32_t SendEvent(TtwRunState& state, int32_t message, const std::vector<plugins::TtwParamValue>& values,
                  bool broadcast, bool freeInput);
// The built-in functions that control the installation: AbortInstall, SuspendInstall, ResumeInstall and
// LogOperation.
void InstallControlFunctions(TtwRunState& state);
// Sets Aborted and broadcasts EV_ABORTINSTALL: the one way any part of the engine stops a run.
void AbortInstall(TtwRunState& state);
using ComponentCallback =
    std::function<bool(project::TtwPackage* package, project::TtwComponent& component, int data)>;
// Calls back for every component of the main database with the package it names (none when no package has
// that name); false at the first false; ends early, with true, once the run is suspended.
bool ForEachComponent(TtwRunState& state, const ComponentCallback& callback, int data);
// The same over the components listed in package 0, each with package 0.
bool ForEachMainPackageComponent(TtwRunState& state, const ComponentCallback& callback, int data);

} // namespace tw::engine
