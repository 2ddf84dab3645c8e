// The built-in functions through which scripts control the installation and write to its log.
#include "engine/RunState.h"
#include "install/InstallLog.h"

namespace tw::engine {

// Registers four script built-ins on the run's evaluator. AbortInstall, SuspendInstall and
// ResumeInstall act on the run state, which the lambdas capture by reference, so that state must
// outlive the evaluator's use of them. LogOperation writes its three arguments to the installation
// log. Every handler clears the result, so each call returns an empty string to the script.
void InstallControlFunctions(TtwRunState& state) {
    using script::TnvArguments, script::TnvEvalContext;
    state.Evaluator.SetBuiltinHandler("AbortInstall", 0,
                                      [&state](const TnvArguments&, TnvEvalContext&, std::string& result) {
                                          AbortInstall(state);
                                          result.clear();
                                      });
    state.Evaluator.SetBuiltinHandler("SuspendInstall", 0,
                                      [&state](const TnvArguments&, TnvEvalContext&, std::string& result) {
                                          // Acts directly on the run's install thread; the script
                                          // gets nothing back to tell whether it was running.
                                          state.InstallThread.Suspend();
                                          result.clear();
                                      });
    state.Evaluator.SetBuiltinHandler("ResumeInstall", 0,
                                      [&state](const TnvArguments&, TnvEvalContext&, std::string& result) {
                                          state.InstallThread.Resume();
                                          result.clear();
                                      });
    state.Evaluator.SetBuiltinHandler("LogOperation", 3,
                                      [](const TnvArguments& args, TnvEvalContext&, std::string& result) {
                                          // Indexes the first three arguments without a size
                                          // check, so it relies on each call supplying three.
                                          install::WriteLogValue(args[0], args[1], args[2]);
                                          result.clear();
                                      });
}

} // namespace tw::engine
