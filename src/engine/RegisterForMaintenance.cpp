// The product's Uninstall key, written value by value through the action log, and the silent settings.
#include "engine/RegisterForMaintenance.h"

#include "engine/RunState.h"
#include "install/Uninstall.h"
#include "package/Password.h"
#include "project/FeatureSelection.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvStrUtils.h"

namespace tw::engine {

namespace {

using project::GetVariable;

constexpr std::string_view kUninstallRoot = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The variables that describe the product or steer the engine itself, never repeated by a later run.
constexpr std::string_view kNotSilent[] = {"PackAlgorithmVersion",
                                           "DisableRepair",
                                           "DisableRollback",
                                           "AppID",
                                           "AppName",
                                           "CompanyName",
                                           "AppHomeURL",
                                           "AppVersion",
                                           "AppIcon",
                                           "AppSupportContact",
                                           "AppSupportURL",
                                           "AppSupportPhone",
                                           "AppReadme",
                                           "AppUpdateURL",
                                           "AppComments",
                                           "Languages",
                                           "AutoSelectLanguage",
                                           "Uninstall",
                                           "LogFile",
                                           "SupportedOS",
                                           "MinOSVersion",
                                           "AdminRights",
                                           "Reboot",
                                           "RemoveOldReferences",
                                           "PswCheckHash",
                                           "InstallPlatform",
                                           "SilentMode",
                                           "Charset",
                                           "EventParams",
                                           "EventResult"};

// One value of the key: from its variable, or from its default text when the variable is missing or empty.
struct TMaintenanceValue {
    std::string_view name, variable;
    std::string defaultText;
};

bool IsExcluded(const project::TtwVariable& variable, const std::string& password) {
    for (std::string_view name : kNotSilent)
        if (SameText(variable.Name, name)) return true;
    return package::RevealsPassword(variable.Value, password);
}

class TRegistration {
public:
    TRegistration(TtwRunState& state, std::string key) : state_(state), key_(std::move(key)) {}

    // The key exists and takes a value; false (nothing recorded) when it cannot be written.
    bool Probe() {
        state_.Actions.ForceRegistryKeys(key_, false, "");
        return Write("", "");
    }

    // Nothing is written when the value comes out empty. A default text is expanded only for a value that
    // has a variable; the others are paths and commands, taken as they are.
    void SetMaintenanceValue(const TMaintenanceValue& value) {
        std::string text;
        if (!value.variable.empty()) {
            text = GetVariable(&state_.Database, value.variable, "");
            if (text.empty()) text = project::ParseText(&state_.Database, value.defaultText);
        } else {
            text = value.defaultText;
        }
        if (!text.empty()) Write(value.name, text);
    }

    // Writes one text value, recorded so that a rollback restores or deletes it.
    bool Write(std::string_view name, std::string_view value) {
        state_.Actions.RecordRegValue(key_, name, {project::dont_log}, "");
        return system::WriteRegString(key_, name, value);
    }

    const std::string& Key() const { return key_; }

private:
    TtwRunState& state_;
    std::string key_;
};

// The key of a product registered already, so that a new registration replaces the old one instead of
// adding a second; a first registration goes to HKLM. Without the rights to write there, the product is
// registered for the user. The key returned exists and takes values.
std::string RegistrationKey(TtwRunState& state, const std::string& appID) {
    const std::string registered = project::ProductKey(appID);
    const std::string key = system::RegKeyExists(registered) ? registered : UninstallKeyUnder("HKLM", appID);
    if (TRegistration(state, key).Probe()) return key;
    const std::string userKey = UninstallKeyUnder("HKCU", appID);
    TRegistration(state, userKey).Probe();
    return userKey;
}

// The variables whose condition holds, the install type and the selected features, each feature also
// listed in the installation log.
void FillSilentSettings(TtwRunState& state) {
    project::TtwMainDatabase& database = state.Database;
    project::TtwSilentSettings& settings = state.SilentSettings;
    settings.Variables->Clear();
    settings.Features->Clear();
    const project::TtwVariables& variables = *database.Variables;
    for (int i = 0; i < variables.Count(); ++i) {
        project::TtwVariable& variable = variables[i];
        if (variable.Predefined || variable.CreatedByList || !variable.IsEnabled() ||
            IsExcluded(variable, database.Password))
            continue;
        settings.Variables->AddNew().Assign(variable);
    }
    settings.Variables->InvalidateIndex();
    settings.ActiveInstallType = database.ActiveInstallType;
    project::ForEachFeature(*database.Features, [&](project::TtwFeature& feature, int) {
        if (!feature.Selected) return;
        settings.Features->AddNew().ID = feature.ID;
        state.Actions.LogInstalledFeature(feature.ID);
    });
}

} // namespace

std::string UninstallKeyUnder(std::string_view root, std::string_view appID) {
    return std::string(root) + std::string(kUninstallRoot) + std::string(appID);
}

void RegisterForMaintenance(TtwRunState& state, const std::string& uninstallDir) {
    project::TtwMainDatabase& database = state.Database;
    std::string appID = GetVariable(&database, "AppID", "App");
    if (appID.empty()) appID = "App";
    TRegistration key(state, RegistrationKey(state, appID));
    state.UninstallKey = key.Key();
    const std::string command =
        "\"" + uninstallDir + install::kMaintenanceCopyName + "\" \"" + state.LogFileName + "\"";
    const TMaintenanceValue values[] = {
        {"DisplayName", "UninstallDisplayName", "%AppName%"},
        {"UninstallString", "", command},
        // A silent removal that needs no plug-in: the switch u selects the uninstallation.
        {"QuietUninstallString", "", command + " /u /s"},
        {"InstallLocation", "InstallPath", ""},
        {"InstallSource", "SourcePath", ""},
        {"InstallSourceFile", "", state.ExeName},
        {"InstallDate", "Date", ""},
        {"DisplayIcon", "AppIcon", ""},
        {"Publisher", "CompanyName", ""},
        {"URLInfoAbout", "AppHomeURL", ""},
        {"DisplayVersion", "AppVersion", ""},
        {"Contact", "AppSupportContact", ""},
        {"HelpLink", "AppSupportURL", ""},
        {"HelpTelephone", "AppSupportPhone", ""},
        {"Readme", "AppReadme", ""},
        {"URLUpdateInfo", "AppUpdateURL", ""},
        {"Comments", "AppComments", ""}};
    for (const TMaintenanceValue& value : values) key.SetMaintenanceValue(value);

    FillSilentSettings(state);
    const std::string path = install::SilentSettingsFile(state.LogFileName);
    state.Actions.RecordFile(path, {project::dont_log}, "", true);
    system::WriteFileAtomically(path,
                                state.SilentSettings.SaveToText(project::TtwSilentSettings::RootElement));
    key.SetMaintenanceValue({"SilentSettings", "", path});
}

} // namespace tw::engine
