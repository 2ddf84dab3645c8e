// The uninstallation and the removal of single features in an add/remove run, over the engine's run state:
// the uninstall document read from the installation log, the work on a worker thread with the plug-in
// events delivered on the main thread, the progress totals, and the rollback of a failed run.
#pragma once

#include "engine/EngineServices.h"

namespace tw::engine {

struct TtwRunState;

// Reads the installed product's log into the uninstall document (empty when there is no log: only the
// registration is left to remove); false, after its message, when the log belongs to another product.
bool LoadUninstallData(TtwRunState& state);
// A continued uninstallation or add/remove run: the log written again, and the document's programs and
// environment variables, which its state does not keep, taken from the log.
void ResumeUninstallData(TtwRunState& state);
// The complete uninstallation, and the removal of the features an add/remove run deselected.
bool RunUninstallation(TtwRunState& state);
bool RemoveFeatures(TtwRunState& state);
// Rolls back a failed run: what the removals did, then the action log.
void RollBackRun(TtwRunState& state);

// Plugs the uninstallation, its progress totals and the rollback into the services.
void AddUninstallationServices(TtwEngineServices& services);

} // namespace tw::engine
