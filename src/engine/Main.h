// The engine's entry point and its main procedure: the run's temporary folder, the fixed sequence of steps
// and events from the preparation of the setup file to the unloading of the plug-ins, and the exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tw::engine {

struct TtwRunState;

// Runs a setup with the command line's arguments (without the program name) and answers the process's
// exit code: 0 on success, 255 (-1) otherwise. `configure` may replace services before the run starts.
int EngineEntry(const std::vector<std::string>& arguments,
                const std::function<void(TtwRunState&)>& configure = {});

// The main procedure on a prepared run state; the result of the run.
bool RunSetup(TtwRunState& state);

} // namespace tw::engine
