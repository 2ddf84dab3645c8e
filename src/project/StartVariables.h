// The variables at the start of a run, in the engine's order: the overrides that the setup file and the
// command line carry, then the predefined variables. The engine and the toolbox both run them from here, so
// that what an author is shown is what a setup computes.
#pragma once

#include <string>
#include <vector>

#include "project/PredefinedVariables.h"
#include "project/TWMainDatabase.h"

namespace tw::project {

// Later sources win: the main package's embedded variables, then (when given) the silent settings'
// variables, each one whose condition holds; then every parameter "-var:NAME=VALUE" or "/var:NAME=VALUE"
// in order (one without "=" sets the empty text; one with an empty NAME is ignored). `setOrder`, when
// given, receives each name as it is set.
void ApplyVariableOverrides(TtwMainDatabase& database, const std::vector<std::string>& params,
                            const TtwSilentSettings* silentSettings,
                            std::vector<std::string>* setOrder = nullptr);

// The run's variables before its silent settings are read: a fresh run applies the overrides and keeps the
// project's `Reboot` as RebootOnFinish (a resumed run has both from its saved state); then every run defines
// the predefined variables and clears `Reboot`, which the installation sets again when it must restart.
TtwMaintenanceFlags DefineStartVariables(TtwMainDatabase& database, const TtwStartCommand& command,
                                         bool fresh, std::vector<std::string>* setOrder = nullptr);

} // namespace tw::project
