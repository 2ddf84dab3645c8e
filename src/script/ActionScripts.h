// Running action scripts: lists of actions that evaluate, branch, loop and return, and the project's event
// handlers, which run them for the messages they handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "project/Variables.h"

namespace tw::project {
class TtwActions;
class TtwAction;
class TtwEvents;
} // namespace tw::project

namespace tw::script {

// How a run ended: normally, by a return (its value is the result), by a break or by a continue.
enum TtwExitCode : int { ecNone = 0, ecReturn = 1, ecBreak = 2, ecContinue = 3 };

// Runs the items whose condition holds until one ends with an exit code; a return's value is the result.
void ExecuteActions(const project::TtwActions& actions, project::TtwContext database, int32_t pluginID,
                    std::string& result, int& exitCode, int32_t userData);
// Runs one action according to its kind.
void ExecuteAction(const project::TtwAction& action, project::TtwContext database, int32_t pluginID,
                   std::string& result, int& exitCode, int32_t userData);

// Runs the handlers of the phase for the message; without broadcast the first nonzero result ends it.
// Answers the last result computed (a handler's result read as a decimal integer).
int RunEventHandlers(const project::TtwEvents& events, project::TtwContext database, int32_t sender,
                     bool broadcast, int phase, std::string_view messageName);

// Runs a whole action list and answers its result.
std::string RunActions(project::TtwActions& actions, project::TtwContext database, int32_t pluginID,
                       int32_t userData);
// Reads an action list from XML text with the root "actions", runs it and answers its result.
std::string RunActionScript(std::string_view xmlText, project::TtwContext database, int32_t pluginID,
                            int32_t userData);

} // namespace tw::script
