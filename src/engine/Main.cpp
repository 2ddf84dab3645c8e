// The entry procedure and the main sequence of a setup run. The order of the steps and of the events is a
// contract with the plug-ins and with the state files of a suspended run; it must not change.
#include "engine/Main.h"

#include <exception>

#include "engine/LogDigest.h"
#include "engine/MainWnd.h"
#include "engine/Resume.h"
#include "engine/RunConfiguration.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Mutex.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"
#include "project/FeatureActions.h"
#include "project/LanguageTables.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "project/StartVariables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvRestartOps.h"
#include "system/nvUtils.h"
#include "tarnwick/plugin.h"
#include "xml/nvXMLParser.h"

namespace tw::engine {

namespace {

using project::GetVariable;
using project::GetVariableBool;
using project::GetVariableInt;

constexpr int kItemKindApplications = 6;

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
    std::string name = path.substr(path.find_last_of('\\') + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void ShowErrorBox(const std::string& text) {
    system::ShowMessageBox("Error", text, platform::MB_OK | platform::MB_ICONHAND);
}

// The value of a "-name:VALUE" switch: quoted values lose their quotes (doubled quotes stand for one).
bool SwitchValue(const std::vector<std::string>& arguments, std::string_view name, std::string& value) {
    for (const std::string& argument : arguments)
        if (project::IsSwitch(argument, name, &value)) {
            value = system::Dequote(value);
            return true;
        }
    return false;
}

// A new unique folder inside `parent`, with trailing backslash.
std::string MakeUniqueFolder(const std::string& parent) {
    const std::string folder = parent + system::MakeUniqueName(parent, "", "", true) + "\\";
    system::ForceDirectories(folder);
    return folder;
}

// While it lives, the run's boxes ask the plug-ins for the window that owns them; a wizard that answers
// knows that a box is coming.
class TActiveWindowQuery {
public:
    explicit TActiveWindowQuery(TtwRunState& state) {
        // Registered here on the main thread: the name table has no lock, and boxes come from the worker too.
        const int32_t request = state.Messages.Register("CM_GETACTIVEWINDOW");
        system::SetActiveWindowQuery([&state, request] {
            const int32_t window = state.Plugins.Dispatch(0, request, 0, 0, false, false);
            return static_cast<platform::WindowHandle>(static_cast<uint32_t>(window));
        });
    }
    ~TActiveWindowQuery() { system::SetActiveWindowQuery(nullptr); }
    TActiveWindowQuery(const TActiveWindowQuery&) = delete;
    TActiveWindowQuery& operator=(const TActiveWindowQuery&) = delete;
};

// One run of the main procedure: its locals and its steps.
class SetupRun {
public:
    explicit SetupRun(TtwRunState& state) : state_(state), database_(state.Database) {}

    bool Run() {
        if (state_.ExeName.empty()) state_.ExeName = platform::GetModuleFileName();
        if (state_.ExeName.empty()) {
            system::ShowError("The setup file does not lie on a drive of the machine.");
            return false;
        }
        project::ConditionsEnabled = true;
        state_.AllowAddRemove = state_.AllowRepair = true;
        if (!CreateMainWindow(state_)) {
            system::ShowError("Can't create main window!");
            return false;
        }
        // A resumed run writes the module again too: its folder held it across a restart. Whatever lies under
        // the name goes first, so that a link put there is replaced, not written through.
        state_.UnpackModulePath = state_.TempFolder + "unpack.dll";
        platform::DeleteFile(state_.UnpackModulePath);
        if (!state_.Services.WriteUnpackModule(state_.UnpackModulePath)) {
            DestroyMainWindow(state_);
            return false;
        }
        state_.LanguageList.clear();
        LoadFileProtection();
        savedDirectory_ = platform::GetCurrentDirectory();
        platform::SetCurrentDirectory(FolderOf(state_.ExeName));
        const TActiveWindowQuery boxOwner(state_);
        std::exception_ptr error;
        try {
            Steps();
        } catch (...) {
            error = std::current_exception();
            result_ = false;
        }
        Close();
        if (error) std::rethrow_exception(error);
        return result_;
    }

private:
    int32_t Send(int32_t message, const std::vector<plugins::TtwParamValue>& values, bool broadcast,
                 bool freeInput) {
        return SendEvent(state_, message, values, broadcast, freeInput);
    }
    bool Fresh() const { return !state_.Resuming; }
    project::TtwPackage& MainPackage() { return (*database_.Packages)[0]; }

    void LoadFileProtection() {
        const platform::OsVersionInfo version = platform::GetVersionEx();
        const bool windowsMe = version.platformId == platform::VER_PLATFORM_WIN32_WINDOWS &&
                               version.majorVersion == 4 && version.minorVersion == 90;
        if (version.majorVersion <= 4 && !windowsMe) return;
        // By its full path: a library of that name beside a downloaded setup file must never load.
        sfc_ = platform::LoadLibraryEx(system::AddBackslash(system::GetSystemFolder()) + "sfc.dll");
        if (sfc_) state_.SfcIsFileProtected = sfc_->GetProcAddress("SfcIsFileProtected");
    }

    // This engine is the installed copy: it lies in the installed application's folder, or it is the
    // maintenance copy, which carries no payload to repair or add features with.
    bool RunsFromInstalledCopy() {
        const std::string command = system::ReadRegString(state_.UninstallKey, "UninstallString", "");
        const std::string maintenanceCopy = command.size() > 1 && command[0] == '"'
                                                ? command.substr(1, command.find('"', 1) - 1)
                                                : std::string();
        return SameText(FolderOf(state_.ExeName),
                        system::AddBackslash(GetVariable(&database_, "InstalledAppPath", ""))) ||
               SameText(state_.ExeName, maintenanceCopy);
    }

    void ComputeLogFileName() {
        state_.LogFileName = GetVariable(&database_, "LogFile", "");
        if (state_.LogFileName.empty()) state_.LogFileName = install::DefaultLogFileName(&database_);
    }

    // Steps 9 to 12: package 0, its files and the project database.
    bool PrepareMainPackage() {
        project::TtwPackage& main = database_.Packages->AddNew();
        main.FullFileName = state_.ExeName;
        main.Needed = main.Main = true;
        if (!state_.Services.PreparePackage(main)) return false;
        if (!state_.Services.ExtractPackages()) {
            system::ShowError("Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP "
                              "variables or there is no execute permission for temporary folder.");
            return false;
        }
        if (!state_.Services.LoadPackageDatabase(main)) return false;
        database_.Languages->LoadFromFile(main.TempPath + "languages", "languages");
        database_.Variables->ResetAll();
        xml::TXMLTag root;
        root.LoadFromText(state_.Services.ReadDatabaseFile(main.TempPath + "maindb"));
        if (!SameText(root.Name(), project::TtwMainDatabase::RootElement))
            throw std::runtime_error("The project database of \"" + state_.ExeName + "\" is damaged.");
        database_.LoadMerged(root);
        return true;
    }

    // The predefined variables of a machine that changed since the start of the run; the overrides are
    // applied as before, and RebootOnFinish stays what the project asked for.
    void DefineStartVariablesAgain() {
        const bool rebootOnFinish = database_.RebootOnFinish;
        state_.Services.DefineStartVariables();
        database_.RebootOnFinish = rebootOnFinish;
    }

    // Step 16: the choices of an earlier installation, and the product's key that holds them.
    void LoadSilentSettings(const std::string& appID) {
        state_.UninstallKey = project::ProductKey(appID);
        const std::string file = system::ReadRegString(state_.UninstallKey, "SilentSettings", "");
        if (file.empty() || LoadWholeSilentSettings(file)) return;
        // Without them the features that the log lists stay as they are; the variables and the install
        // type keep the project's values.
        state_.SilentSettings.Variables->Clear();
        state_.SilentSettings.Features->Clear();
        state_.SilentSettings.ActiveInstallType.clear();
        for (const std::string& id : project::ReadInstalledFeatures(state_.LogFileName))
            state_.SilentSettings.Features->AddNew().ID = id;
    }

    // Only a complete document is taken: a file cut short would deselect the features it lost.
    bool LoadWholeSilentSettings(const std::string& file) {
        try {
            return state_.SilentSettings.LoadFromFile(file, project::TtwSilentSettings::RootElement,
                                                      xml::TXMLEnd::RequireRootEnd);
        } catch (const xml::TXMLParserError&) {
            return false;
        }
    }

    void ApplySilentFeatures() {
        if (!state_.Services.SetFeature) return;
        std::vector<std::pair<project::TtwFeatures*, int>> stack{{database_.Features.get(), 0}};
        while (!stack.empty()) {
            auto& [list, index] = stack.back();
            if (index >= list->Count()) {
                stack.pop_back();
                continue;
            }
            project::TtwFeature& feature = (*list)[index++];
            state_.Services.SetFeature(feature.ID, state_.SilentSettings.Features->FindByID(feature.ID));
            if (feature.Features && feature.Features->Count() > 0)
                stack.push_back({feature.Features.get(), 0});
        }
    }

    // Step 29: the applications that run before the dialogs; false when the run ends.
    bool RunApplicationsBeforeDialogs() {
        if ((state_.Resuming && database_.InstallState != project::isRunAppBeforeDialogs) ||
            state_.AddRemoveMode)
            return true;
        database_.InstallState = project::isUnknown;
        state_.Resuming = false;
        bool ran = true;
        if (Send(EV_BEFOREPROCESSITEMS, {kItemKindApplications}, false, true) == 0) {
            ran = state_.Services.RunApplications(project::before_dialogs);
            if (state_.Suspended) {
                result_ = ran;
                return false;
            }
            Send(EV_AFTERPROCESSITEMS, {kItemKindApplications}, true, true);
        }
        database_.InstallStateData.clear();
        return ran && !state_.Aborted;
    }

    // Step 37: only the marked components stay; those without a package belong to the setup file.
    bool KeepSelectedComponents() {
        if (!SelectComponents(state_)) return false;
        project::TtwComponents& components = *database_.Components;
        for (int i = components.Count() - 1; i >= 0; --i) {
            if (!components[i].IsNeeded)
                components.Delete(i);
            else if (components[i].Package.empty())
                components[i].Package = BaseNameOf(state_.ExeName);
        }
        return true;
    }

    // Steps 39 to 41: the further packages that the components need, prepared and loaded.
    bool PrepareNeededPackages() {
        project::TtwPackages& packages = *database_.Packages;
        project::TtwComponents& components = *database_.Components;
        for (int i = 0; i < components.Count(); ++i) {
            project::TtwPackage* package = packages.FindByFileName(components[i].Package);
            if (!package) {
                ShowErrorBox("Can't find package \"" + components[i].Package + "\" in main database.");
                return false;
            }
            package->Needed = true;
        }
        for (int i = packages.Count() - 1; i >= 1; --i)
            if (!packages[i].Needed) packages.Delete(i);
        for (int i = 1; i < packages.Count(); ++i) {
            packages[i].FullFileName = platform::GetFullPathName(BaseNameOf(packages[i].FileName) + ".twp");
            if (!state_.Services.PreparePackage(packages[i])) return false;
        }
        if (!state_.Services.ExtractPackages()) {
            ShowErrorBox("Cannot prepare packages.");
            return false;
        }
        for (int i = 1; i < packages.Count(); ++i)
            if (!state_.Services.LoadPackageDatabase(packages[i])) return false;
        for (int i = 0; i < components.Count(); ++i) {
            project::TtwComponent& component = components[i];
            project::TtwPackage* package = packages.FindByFileName(component.Package);
            project::TtwComponent* full = package ? package->Components->FindByID(component.ID) : nullptr;
            if (!full) continue;
            full->Package = component.Package;
            component.Assign(*full);
        }
        return true;
    }

    // Step 45: file destinations below their component's folder.
    void PrefixFileDestinations() {
        project::TtwComponents& components = *database_.Components;
        for (int i = 0; i < components.Count(); ++i) {
            project::TtwComponent& component = components[i];
            const std::string folder =
                system::AddBackslash(component.Dst.empty() ? "%InstallPath%" : component.Dst);
            for (int f = 0; f < component.Files->Count(); ++f) {
                project::TtwFile& file = (*component.Files)[f];
                file.Dst = folder + file.Dst;
            }
        }
    }

    // Steps 9 to 47; returning ends the run.
    void Steps() {
        if (Fresh() && !PrepareMainPackage()) return;
        // Steps 13 to 15: a fresh run's overrides and RebootOnFinish, then the predefined variables.
        state_.Services.DefineStartVariables();
        std::string appID = GetVariable(&database_, "AppID", "App");
        if (appID.empty()) appID = "App";
        state_.SetupMutex = platform::CreateMutex(appID + " setup");
        if (platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) state_.SetupMutex.reset();
        // A dead run may have got as far as registering the product: once its changes are undone, the
        // variables that describe what is installed are computed again, before the silent settings are read.
        if (state_.SetupMutex && RecoverDeadRun(state_, appID)) DefineStartVariablesAgain();
        if (state_.SetupMutex && state_.Resuming) ResumeRunJournal(state_);
        ComputeLogFileName();
        LoadSilentSettings(appID);
        if (!ChooseLanguage(state_)) return;
        if (!state_.SetupMutex) {
            system::ShowWarning(
                FormatOne(project::GetEngineString(database_, 21), GetVariable(&database_, "AppName", "")));
            return;
        }
        if (!state_.Plugins.LoadPackagePlugins(MainPackage()) || state_.Aborted) return;
        Preselect(state_);
        if (Fresh() && GetVariableInt(&database_, "InstallMode", 2) == 2) ApplySilentFeatures();
        state_.Evaluator.AnnounceFunctions();
        if (!DecideMode(state_)) return;
        if (Fresh() && (state_.RepairMode || state_.AddRemoveMode) && RunsFromInstalledCopy()) {
            result_ = DelegateMaintenance(state_);
            started_ = false;
            return;
        }
        const int32_t installMode = GetVariableInt(&database_, "InstallMode", 0);
        if (Fresh() && installMode == 0 && !CheckRequirements(state_)) return;
        if (Fresh() && (Send(EV_CHECKGLOBALCONDITIONS, {}, false, false) != 0 || state_.Aborted)) return;
        Send(EV_START, {}, true, false);
        if (state_.Aborted) return;
        started_ = true;
        if (!RunApplicationsBeforeDialogs()) return;
        state_.Services.StartInstallLog();
        if (state_.Resuming)
            state_.Services.LoadMaintenanceData();
        else if (!WizardAndPackages(installMode))
            return;
        // Only prepared packages have their plug-ins on disk: an uninstallation prepares none beyond the
        // first, whose plug-ins are loaded already.
        for (int i = 1; i < database_.Packages->Count(); ++i)
            if ((*database_.Packages)[i].Prepared)
                state_.Plugins.LoadPackagePlugins((*database_.Packages)[i]);
        if (state_.Aborted) return;
        rollbackDecided_ = true;
        rollbackEnabled_ = !GetVariableBool(&database_, "DisableRollback", false);
        state_.Services.ComputeProgressTotals();
        if (!Install()) return;
        Finish();
    }

    // Steps 32 to 41: the wizard, the mode's data and the packages; false when the run ends.
    bool WizardAndPackages(int32_t installMode) {
        if (installMode != 0)
            project::SetVariable(
                &database_, "LangID",
                system::ReadIniString(state_.LogFileName, "InstallLanguage", "LangID", "ENU"));
        if (Send(EV_SHOWDIALOGS, {false}, false, true) != 0) return false;
        ComputeLogFileName();
        if (state_.Aborted) return false;
        // The language goes into the installation log with the run's first entries (RunInstallation), so a
        // run that ends before it installs anything writes no log.
        if (state_.RepairMode) {
            project::ApplyVariableOverrides(database_, state_.Arguments, &state_.SilentSettings);
            if (GetVariableInt(&database_, "SilentMode", 0) == 0)
                project::SetVariableInt(&database_, "SilentMode", 2);
            database_.InstallTypes->Current =
                database_.InstallTypes->FindByID(state_.SilentSettings.ActiveInstallType);
        }
        if (state_.AddRemoveMode || state_.UninstallMode || state_.RepairMode) {
            state_.Services.LoadMaintenanceData();
            if (state_.Aborted) return false;
        }
        if (!KeepSelectedComponents()) return false;
        return state_.UninstallMode || PrepareNeededPackages();
    }

    // Step 45; false when the run ends before the installation.
    bool Install() {
        if (!state_.UninstallMode && !state_.Resuming) {
            PrefixFileDestinations();
            if (Send(EV_BEFOREINSTALL, {}, false, false) != 0 || state_.Aborted) return false;
        }
        if (state_.AddRemoveMode) {
            result_ = state_.Services.RemoveFeatures();
            if (!result_ || state_.SessionEnding) return false;
        }
        result_ =
            state_.UninstallMode ? state_.Services.RunUninstallation() : state_.Services.RunInstallation();
        return true;
    }

    // Steps 46 and 47.
    void Finish() {
        if (!state_.Suspended && result_) {
            Send(EV_AFTERINSTALL, {}, true, false);
            result_ = !state_.Aborted;
            if (result_) result_ = Send(EV_SHOWDIALOGS, {true}, false, true) == 0 && !state_.Aborted;
        }
        if (!result_ || state_.SessionEnding) return;
        if (database_.RebootOnFinish && !state_.Resuming) project::SetVariable(&database_, "Reboot", "1");
        if (GetVariableBool(&database_, "Reboot", false)) {
            Send(EV_QUERYREBOOT, {}, false, false);
            result_ = !state_.Aborted;
        }
    }

    void RollBack() {
        const int32_t show = state_.Messages.Register("CM_SHOWSTATUSTEXT");
        const int32_t hide = state_.Messages.Register("CM_HIDESTATUSTEXT");
        state_.Plugins.Dispatch(0, show,
                                state_.Blocks.CreateBlock({project::GetEngineString(database_, 18), 750, ""}),
                                0, true, false);
        try {
            system::FlushIniFiles();
            if (Send(EV_ROLLBACK, {}, true, true) == 0) state_.Services.Rollback();
        } catch (...) {
            state_.Plugins.Dispatch(0, hide, 0, 0, false, false);
            throw;
        }
        state_.Plugins.Dispatch(0, hide, 0, 0, false, false);
    }

    // Steps 48 to 52, after every run that got past step 8.
    void Close() {
        if (result_) result_ = state_.Services.FinishRun();
        if (!result_) {
            project::SetVariable(&database_, "Reboot", "0");
            state_.Suspended = false;
            if (rollbackEnabled_)
                RollBack();
            else if (rollbackDecided_)
                state_.Services.RollbackDisabled();
        }
        EndRunJournal(state_);
        if (!state_.Suspended && started_) Send(EV_FINISH, {result_}, true, true);
        state_.RebootAtExit = GetVariableBool(&database_, "Reboot", false);
        state_.Plugins.UnloadAll();
        platform::SetCurrentDirectory(savedDirectory_);
        state_.SetupMutex.reset();
        state_.SfcIsFileProtected = nullptr;
        sfc_.reset();
        // Last, after the plug-ins' own log records: the log as this run leaves it is the one recorded.
        if (result_ && !state_.Suspended && !state_.UninstallMode) SealInstallLog(state_);
        system::FlushIniFiles();
        state_.LanguageList.clear();
        DestroyMainWindow(state_);
    }

    TtwRunState& state_;
    project::TtwMainDatabase& database_;
    bool result_ = false;
    bool started_ = false;
    bool rollbackDecided_ = false; // a failure from here on is rolled back, or not at all when disabled
    bool rollbackEnabled_ = false;
    std::string savedDirectory_;
    std::unique_ptr<platform::DynamicLibrary> sfc_;
};

// Entry steps 2 to 4: the run's temporary folder, fresh or taken over from a suspended run. A continuation
// takes only a run folder of its own form in the Windows temporary folder that holds the identifier of its
// command line; until its state has loaded the folder is not the run's, so a refused one is never deleted.
bool SetUpTempFolder(TtwRunState& state) {
    std::string resume;
    if (SwitchValue(state.Arguments, "resume:*", resume)) {
        state.Resuming = true;
        SwitchValue(state.Arguments, "runid:*", state.RunID);
        const std::string folder = CheckedResumeFolder(resume, state.RunID);
        if (folder.empty() || !state.Services.LoadStateFiles(folder)) {
            system::ShowError("Cannot resume installation.");
            return false;
        }
        state.TempFolder = folder;
    }
    std::string exeName;
    if (SwitchValue(state.Arguments, "exename:*", exeName)) state.ExeName = exeName;
    if (state.Resuming) return true;
    state.TempFolder = MakeUniqueFolder(system::GetTempFolder());
    state.Database.TempFontsPath = MakeUniqueFolder(state.TempFolder);
    state.Database.TempGACPath = MakeUniqueFolder(state.TempFolder);
    state.Database.TempBackupPath = MakeUniqueFolder(state.TempFolder);
    return true;
}

// Whether the file lies directly in the Windows temporary folder, where a suspended run puts its engine copy.
bool InWindowsTemp(const std::string& path) {
    return SameText(FolderOf(path), system::GetTempFolder());
}

// Entry step 6: what remains after the main procedure, however it ended. A resumed run removes its program
// only where a suspension puts it, so a "/resume:" switch given to the setup file itself does not delete it.
void ExitSteps(TtwRunState& state, bool result, bool resumed) {
    if (!state.Suspended && !state.TempFolder.empty()) system::DeleteTree(state.TempFolder, true);
    const std::string program = platform::GetModuleFileName();
    if (resumed && !program.empty() && InWindowsTemp(program) && !SameText(program, state.ExeName)) {
        if (result && state.RebootAtExit)
            system::DeleteAtRestart(program);
        else
            system::DeleteSelfLater(false);
    }
    if ((result && state.RebootAtExit) || state.SessionEnding) system::RestartWindows(false);
    if (!result && state.ExitCode == 0) state.ExitCode = -1;
}

} // namespace

bool RunSetup(TtwRunState& state) {
    return SetupRun(state).Run();
}

int EngineEntry(const std::vector<std::string>& arguments,
                const std::function<void(TtwRunState&)>& configure) {
    platform::RestrictLibrarySearch();
    project::UseEngineDateTimeFormats();
    TtwRunState state;
    state.Arguments = arguments;
    if (configure) configure(state);
    bool result = false;
    std::string resume;
    const bool resumed = SwitchValue(arguments, "resume:*", resume);
    try {
        if (SetUpTempFolder(state)) result = RunSetup(state);
    } catch (const script::TtwSilentAbort&) {
        result = false;
    } catch (const std::exception& error) {
        system::ShowError(error.what());
        result = false;
    }
    DestroyMainWindow(state);
    ExitSteps(state, result, resumed);
    return state.ExitCode & 0xFF;
}

} // namespace tw::engine
