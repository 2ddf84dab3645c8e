// Suspension of a run for a restart and its continuation: the four state files in the run's temporary
// folder, the suspension itself, and the registration of an engine copy that Windows runs once at the next
// logon with "/resume:", "/exename:" and "/runid:".
#pragma once

#include <string>

#include "engine/EngineServices.h"
#include "project/TWTypes.h"

namespace tw::engine {

struct TtwRunState;

// The state files, in the order they are written and read.
inline constexpr const char* kStateFileNames[] = {"MainDB", "InstallActions", "UninstallData",
                                                  "RemoveFeatList"};

// The file of a suspended run's folder that holds the run's identifier.
inline constexpr const char* kRunIDFileName = "RunID";

// Writes the state files and the run identifier into the run's temporary folder, each whole or not at all;
// false at the first that cannot be written. The database is written without its password and without any
// variable that holds the password, and with the folder the setup was started from.
bool SaveStateFiles(TtwRunState& state);
// Reads the state files of `folder` (with trailing backslash) into the run state; false when one is missing,
// damaged, cut short or has another root element.
bool LoadStateFiles(TtwRunState& state, const std::string& folder);
// The folder a "/resume:" switch names, normalised, with trailing backslash; empty unless it is a real
// folder directly in the Windows temporary folder, named as the engine names its run folders, that holds the
// identifier `runID` of the "/runid:" switch.
std::string CheckedResumeFolder(const std::string& switchValue, const std::string& runID);
// Records the stage, draws a new run identifier, writes the state files and marks the run suspended.
void SuspendForResume(TtwRunState& state, project::TtwInstallState stage, const std::string& stageData);
// A suspended run's last step: copies the engine into the Windows temporary folder and registers the copy
// under RunOnce to continue the run; false, after the error box, when the copy cannot be made.
bool RegisterResume(TtwRunState& state);
// The command line that continues the run from the engine copy.
std::string ResumeCommandLine(const std::string& copy, const std::string& tempFolder,
                              const std::string& exeName, const std::string& runID);

// Plugs the state files, the suspension and the registration into the services.
void AddResumeServices(TtwEngineServices& services);

} // namespace tw::engine
