// The language, the initial selection, the run mode, the hand-over of maintenance runs, the requirements
// and the choice of components.
#include "engine/RunConfiguration.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/RunState.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "platform/TrimText.h"
#include "project/LanguageTables.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvUtils.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

namespace {

using project::GetVariable;
using project::GetVariableBool;
using project::GetVariableInt;

// Splits at every separator and keeps empty items: "a,,b" gives "a", "", "b". An empty text gives
// one empty item, so a caller always gets at least one item.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        items.push_back(text.substr(start, at - start));
    items.push_back(text.substr(start));
    return items;
}

// Each entry is trimmed and compared without regard to case, so " nt" matches "NT".
bool ListHolds(const std::vector<std::string>& list, std::string_view item) {
    for (const std::string& entry : list)
        if (SameText(TrimText(entry), item)) return true;
    return false;
}

// A family name ("NT", "9X") matches any system of its family, and the other names match one
// version each. On NT only the NT names are looked at and elsewhere only the 9x names, so "98"
// never admits Windows XP. "NT4" is matched by major version 4 alone.
bool SupportedSystem(const std::string& supported) {
    const std::vector<std::string> list = SplitList(supported, ',');
    const system::TOSVersion os = system::GetOSVersion();
    if (system::IsWindowsNT())
        return ListHolds(list, "NT") || (ListHolds(list, "NT4") && os.Major == 4) ||
               (ListHolds(list, "2K") && os.Kind == system::osWin2000) ||
               (ListHolds(list, "XP") && os.Kind == system::osWinXP) ||
               (ListHolds(list, "2K3") && os.Kind == system::osWin2003);
    return ListHolds(list, "9X") || (ListHolds(list, "95") && os.Kind == system::osWin95) ||
           (ListHolds(list, "98") && os.Kind == system::osWin98) ||
           (ListHolds(list, "ME") && os.Kind == system::osWinMe);
}

// The running version is at least the required "major.minor.build"; a missing or non-numeric part takes
// the running system's own value.
bool VersionAtLeast(const std::string& required) {
    const platform::OsVersionInfo running = platform::GetVersionEx();
    const int64_t own[3] = {running.majorVersion, running.minorVersion, running.buildNumber};
    const std::vector<std::string> parts = SplitList(required, '.');
    // Compares major, minor and build in turn and decides at the first part that differs. For
    // example, running 5.1.2600 against "5.0": the majors tie, and minor 1 > 0 gives true before
    // the missing build is reached. Running against "5.x.7": "x" takes the own minor, and 2600 < 7
    // is false.
    for (int i = 0; i < 3; ++i) {
        int32_t wanted = 0;
        if (i >= int(parts.size()) || !project::TryReadInteger(TrimText(parts[i]), wanted))
            wanted = int32_t(own[i]);
        if (own[i] != wanted) return own[i] > wanted;
    }
    // Every part equal: an exact match, or a required text made only of missing or unreadable
    // parts, counts as met.
    return true;
}

// Always false, so a check can show its warning and fail in one return. An empty text shows no
// box.
bool Warn(const std::string& text) {
    if (!text.empty()) system::ShowWarning(text);
    return false;
}

// The features in tree order, each parent before its sub-features, until `visit` answers false.
template <class Visit> void WalkFeatures(project::TtwFeatures& top, Visit visit) {
    // Depth-first without recursion. Each stack entry holds a list and the index of its next
    // feature, and an exhausted list is popped to go on with its parent.
    std::vector<std::pair<project::TtwFeatures*, int>> stack{{&top, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->Count()) {
            stack.pop_back();
            continue;
        }
        // The index is advanced before the push on the next lines, because push_back can move the
        // stack's entries and leave `list` and `index` dangling. They are not touched after the
        // push.
        project::TtwFeature& feature = (*list)[index++];
        if (!visit(feature)) return;
        if (feature.Features && feature.Features->Count() > 0) stack.push_back({feature.Features.get(), 0});
    }
}

void Mark(project::TtwComponent& component) {
    component.IsNeeded = true;
    component.IsSelected = true;
}

} // namespace

bool ChooseLanguage(TtwRunState& state) {
    state.LanguageList = project::ChooseLanguage(state.Database);
    // A LangID that is already set counts as a choice even when the language list is empty.
    if (!state.LanguageList.empty() || !GetVariable(&state.Database, "LangID", "").empty()) return true;
    // Nothing to choose from: the engine would speak no language at all.
    system::ShowError("The setup has no language table of its own, so it cannot choose a language.");
    return false;
}

// A continuation restores its selection through one service, and a fresh run starts from the
// install type of the silent settings. When the matching service is absent, nothing is
// preselected.
void Preselect(TtwRunState& state) {
    if (state.Resuming) {
        if (state.Services.PreselectResumed) state.Services.PreselectResumed();
    } else if (state.Services.PreselectFresh) {
        state.Services.PreselectFresh(state.SilentSettings.ActiveInstallType);
    }
}

bool DecideMode(TtwRunState& state) {
    project::TtwMainDatabase& database = state.Database;
    // A continuation sends no event. It takes its mode from the stored database and rebuilds the
    // variables from it: InstallMode 2 for repair and add/remove, 1 for uninstall. MaintenanceMode
    // is 2 for repair, 1 for add/remove and 0 otherwise.
    if (state.Resuming) {
        state.RepairMode = database.InstallMode == project::imRepair;
        state.UninstallMode = database.InstallMode == project::imUninstallMode;
        state.AddRemoveMode = database.InstallMode == project::imAddRemove;
        if (state.RepairMode || state.AddRemoveMode) project::SetVariableInt(&database, "InstallMode", 2);
        if (state.UninstallMode) project::SetVariableInt(&database, "InstallMode", 1);
        project::SetVariableInt(&database, "MaintenanceMode",
                                state.RepairMode      ? 2
                                : state.AddRemoveMode ? 1
                                                      : 0);
        return true;
    }
    // Here an unset InstallMode reads as 2, and then the language is taken from the log's
    // InstallLanguage section, with "ENU" when the log holds none.
    if (GetVariableInt(&database, "InstallMode", 2) == 2)
        project::SetVariable(&database, "LangID",
                             system::ReadIniString(state.LogFileName, "InstallLanguage", "LangID", "ENU"));
    // A nonzero answer to the event, or an abort during it, ends the run before any mode flag is
    // set.
    if (SendEvent(state, EV_SELECTINSTALLMODE, {}, true, false) != 0 || state.Aborted) return false;
    // The variables as the event left them decide the mode. InstallMode 2 with MaintenanceMode 2
    // is repair, and with 1 it is add/remove; InstallMode 1 is uninstall. Any other pair leaves
    // every flag false and database.InstallMode unchanged.
    const int32_t installMode = GetVariableInt(&database, "InstallMode", 0);
    const int32_t maintenanceMode = GetVariableInt(&database, "MaintenanceMode", 0);
    state.RepairMode = installMode == 2 && maintenanceMode == 2;
    state.UninstallMode = installMode == 1;
    state.AddRemoveMode = installMode == 2 && maintenanceMode == 1;
    if (state.RepairMode) database.InstallMode = project::imRepair;
    if (state.UninstallMode) database.InstallMode = project::imUninstallMode;
    if (state.AddRemoveMode) database.InstallMode = project::imAddRemove;
    // Only add/remove and repair can be refused by the package; uninstall always passes here.
    if ((state.AddRemoveMode && !state.AllowAddRemove) || (state.RepairMode && !state.AllowRepair)) {
        system::ShowInfo("It is unable to enter maintenance mode due to installation package's limitations.");
        state.Aborted = true;
    }
    return !state.Aborted;
}

bool DelegateMaintenance(TtwRunState& state) {
    // The setup mutex is released before anything else, so it is gone even when the hand-over
    // fails.
    state.SetupMutex.reset();
    const std::string source = system::ReadRegString(state.UninstallKey, "InstallSourceFile", "");
    // Split at the last backslash: "C:\Pkg\Setup.exe" gives folder "C:\Pkg\" and file "Setup.exe".
    // A value without a backslash is all file with an empty folder.
    const auto slash = source.find_last_of('\\');
    const std::string file = slash == std::string::npos ? source : source.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    if (!file.empty() && state.Services.LocatePackageFile && state.Services.LocatePackageFile(file, folder)) {
        platform::ShellExecuteInfo info;
        info.file = system::AddBackslash(folder) + file;
        // The product's key may name any program: only this product's own setup file is started.
        if (!state.Services.IsProductSetup || !state.Services.IsProductSetup(info.file)) {
            system::ShowMessageBox("Error", "\"" + info.file + "\" is not a setup file of this product.",
                                   platform::MB_OK | platform::MB_ICONHAND);
            return false;
        }
        // "-r" for a repair run, "-c" for any other run handed over.
        info.parameters = state.RepairMode ? "-r" : "-c";
        // A silent maintenance run stays silent in the setup it is handed to.
        if (std::any_of(state.Arguments.begin(), state.Arguments.end(),
                        [](const std::string& argument) { return project::IsSwitch(argument, "s"); }))
            info.parameters += " -s";
        info.show = 5; // SW_SHOW
        platform::ShellExecuteEx(info);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        return true;
    }
    // Reached when the key names no file, when there is no locate service, or when the file is not
    // located.
    system::ShowMessageBox("Error", "Cannot find install package " + folder + file,
                           platform::MB_OK | platform::MB_ICONHAND);
    return false;
}

// The checks stop at the first failure, in this order: supported systems, minimum version,
// administrator rights, each launch condition, then the event, whose nonzero answer also fails.
bool CheckRequirements(TtwRunState& state) {
    project::TtwMainDatabase& database = state.Database;
    const std::string supported = GetVariable(&database, "SupportedOS", "");
    // An empty SupportedOS skips its check, and so does an empty MinOSVersion below.
    if (!supported.empty() && !SupportedSystem(UpperCase(supported)))
        return Warn(project::GetEngineString(state.Database, 13));
    const std::string minimum = GetVariable(&database, "MinOSVersion", "");
    if (!minimum.empty() && !VersionAtLeast(minimum))
        return Warn(FormatOne(project::GetEngineString(state.Database, 14), minimum));
    if (GetVariableBool(&database, "AdminRights", false) && !platform::IsUserAdmin())
        return Warn(project::GetEngineString(state.Database, 10));
    project::TtwLaunchConditions& conditions = *database.LaunchConditions;
    for (int i = 0; i < conditions.Count(); ++i)
        if (!conditions[i].IsEnabled()) return Warn(project::ParseText(&database, conditions[i].Msg));
    return SendEvent(state, EV_CHECKLAUNCHCONDITIONS, {}, false, false) == 0;
}

bool SelectComponents(TtwRunState& state) {
    project::TtwMainDatabase& database = state.Database;
    project::TtwComponents& components = *database.Components;
    // A project without features installs every enabled component.
    if (database.Features->Count() == 0) {
        for (int i = 0; i < components.Count(); ++i)
            if (components[i].IsEnabled()) Mark(components[i]);
        return true;
    }
    // Stays true unless a selected feature names an unknown component. Then every unknown ID of
    // that feature is reported, the walk stops after that feature, and the selection fails.
    bool found = true;
    WalkFeatures(*database.Features, [&](project::TtwFeature& feature) {
        // A selected feature installs its own components also when some of its sub-features are off.
        if (!feature.Selected || !feature.Components || feature.Components->Count() == 0) return true;
        // In add/remove mode a feature adds its components only when its action is known and not
        // 3. Without a FeatureAction service, every feature is skipped.
        if (state.AddRemoveMode) {
            const int action = state.Services.FeatureAction ? state.Services.FeatureAction(feature.ID) : -1;
            if (action < 0 || action == 3) return true;
        }
        for (int i = 0; i < feature.Components->Count(); ++i) {
            const std::string& id = (*feature.Components)[i].ID;
            project::TtwComponent* component = components.FindByID(id);
            if (!component) {
                system::ShowMessageBox("Error", "Component ID=\"" + id + "\" not found.",
                                       platform::MB_OK | platform::MB_ICONHAND);
                found = false;
            } else if (component->IsEnabled()) {
                Mark(*component);
            }
        }
        return found;
    });
    return found;
}

// Only the first "%s" is replaced, and a format without one comes back unchanged: FormatOne("Needs
// %s or %s", "5.0") gives "Needs 5.0 or %s".
std::string FormatOne(std::string format, const std::string& argument) {
    const auto at = format.find("%s");
    if (at != std::string::npos) format.replace(at, 2, argument);
    return format;
}

} // namespace tw::engine
