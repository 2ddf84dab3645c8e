// The overrides of a run's variables and the start-of-run sequence around the predefined variables.
#include "project/StartVariables.h"

#include "project/Variables.h"

namespace tw::project {

namespace {

// Records the name only when the caller asked for an order, so every caller can pass nullptr to
// skip recording.
void Note(std::vector<std::string>* setOrder, std::string_view name) {
    if (setOrder) setOrder->emplace_back(name);
}

} // namespace

void ApplyVariableOverrides(TtwMainDatabase& database, const std::vector<std::string>& params,
                            const TtwSilentSettings* silentSettings, std::vector<std::string>* setOrder) {
    TtwPackages& packages = *database.Packages;
    // Sources are applied from weakest to strongest, because each later SetVariable overwrites the
    // earlier one. The main package is index 0, and the Count check skips it when the database has
    // no packages.
    if (packages.Count() > 0) ImportVariables(database, *packages[0].EmbeddedVariables, setOrder);
    if (silentSettings) ImportVariables(database, *silentSettings->Variables, setOrder);
    for (const std::string& param : params) {
        std::string setting;
        if (!IsSwitch(param, "var:*", &setting)) continue;
        // Only the first '=' splits the setting. "Dir=C:\x" gives the name "Dir" and the value
        // "C:\x", "A=b=c" gives "A" and "b=c", and "Flag" (npos) gives "Flag" with the empty text.
        const std::size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        if (name.empty()) continue;
        SetVariable(&database, name, equals == std::string::npos ? "" : setting.substr(equals + 1));
        Note(setOrder, name);
    }
}

TtwMaintenanceFlags DefineStartVariables(TtwMainDatabase& database, const TtwStartCommand& command,
                                         bool fresh, std::vector<std::string>* setOrder) {
    if (fresh) {
        ApplyVariableOverrides(database, command.Params, nullptr, setOrder);
        // Read after the overrides, so "-var:Reboot=1" on the command line decides RebootOnFinish.
        database.RebootOnFinish = GetVariableBool(&database, "Reboot", false);
    }
    const TtwMaintenanceFlags flags = DefinePredefinedVariables(database, command, setOrder);
    // Cleared after the predefined variables on fresh and resumed runs alike, and noted as the
    // last name set.
    SetVariable(&database, "Reboot", "0");
    Note(setOrder, "Reboot");
    return flags;
}

} // namespace tw::project
