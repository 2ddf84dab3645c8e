// The decisions that shape a run: variable overrides, the language, the initial selection, the run mode,
// the hand-over of maintenance to the original setup, the requirements and the components to install.
#pragma once

#include <string>
#include <string_view>

namespace tw::engine {

struct TtwRunState;

// Whether a command-line argument is the switch `name` ("-name" or "/name", ignoring case; "*" at the end
// of `name` matches any rest). The value after the switch name is left in `value`.
bool IsSwitch(std::string_view argument, std::string_view name, std::string* value = nullptr);

// The trailer's variables, then (when loaded) the silent settings', then every "-var:NAME=VALUE" switch.
void ApplyVariableOverrides(TtwRunState& state, bool withSilentSettings);
// Builds the language list and sets the language unless LangID is set; false when the project has no
// language of its own (every table belongs to a plug-in), after an error box.
bool ChooseLanguage(TtwRunState& state);
void Preselect(TtwRunState& state);
// Sets the mode flags; false when the run ends here.
bool DecideMode(TtwRunState& state);
void DelegateMaintenance(TtwRunState& state);
bool CheckRequirements(TtwRunState& state);
// The format with its first "%s" replaced by the argument (the engine's numbered messages).
std::string FormatOne(std::string format, const std::string& argument);
bool SelectComponents(TtwRunState& state);

} // namespace tw::engine
