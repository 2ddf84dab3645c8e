// The installation run: the item kinds of the selected components in their fixed order with the plug-in
// events around each group, the file phase on a worker thread, the applications to run, and the progress
// totals computed before the run.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/EngineServices.h"

namespace tw::project {
class TtwComponent;
class TtwPackage;
} // namespace tw::project

namespace tw::engine {

struct TtwRunState;

// Runs the work on a worker thread while the main thread handles what the worker queues for it; the
// work's result, false when it throws. A session end met meanwhile suspends the run after the worker's end.
bool RunOnWorker(TtwRunState& state, const std::function<bool()>& work);
// DataTotal: the packages' payload bytes and the bytes of the external files of the components.
void ComputeDataTotal(TtwRunState& state);
// ProgressTotal and ProgressStep from DataTotal and the number of items (plus `extraItems`).
void ComputeProgressTotal(TtwRunState& state, int extraItems);
// The weight of one item: about a quarter of the byte total shared among the items, at least 1.
int64_t ProgressStepFor(int64_t progressTotal, int64_t count);
// Runs (or, for the uninstallation stages, records in the log) the component's applications of one stage.
bool RunApplications(TtwRunState& state, project::TtwPackage* package, project::TtwComponent& component,
                     int whenStart);
// True on success; a false result is rolled back by the main sequence.
bool RunInstallation(TtwRunState& state);

// Plugs the installation run, its progress totals, the action log's closing and rollback into the services.
void AddInstallationServices(TtwEngineServices& services);

} // namespace tw::engine
