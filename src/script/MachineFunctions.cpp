// "Execute", "WindowExists", "MutexExists" and "NETFrameworkInstalled".
#include "script/MachineFunctions.h"

#include <algorithm>

#include "platform/ComObjects.h"
#include "platform/Mutex.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "script/BuiltinHandlers.h"
#include "script/EvaluatorValues.h"
#include "system/nvRegIni.h"
#include "system/nvShell.h"
#include "system/nvUtils.h"

namespace tw::script {

namespace {

using Args = TnvArguments;

constexpr const char* kMetaDataDispenser = "{E5CB7A31-7512-11D2-89CE-0080C792E5D8}";
constexpr const char* kMetaDataDispenserEx = "{31BCFCE2-DAFB-11D2-9F81-00C04F79A0A3}";
constexpr const char* kRuntimePolicy = "HKLM\\SOFTWARE\\Microsoft\\.NETFramework\\policy\\v";

// File, parameters, folder, show mode (0 normal, 1 minimised without activation, 2 maximised, 3 hidden;
// the nearest for values outside), wait. Waiting: the exit code, -1 when nothing started. Not waiting:
// "0" when the shell opened the file, else its error code, -1 in place of 0.
void Execute(const Args& args, TtwEvalContext&, std::string& result) {
    static const int kShowModes[] = {platform::SW_SHOWNORMAL, platform::SW_SHOWMINNOACTIVE,
                                     platform::SW_SHOWMAXIMIZED, platform::SW_HIDE};
    const int show = kShowModes[std::clamp(ReadInteger(args[3], 0), 0, 3)];
    if (IsTrue(args[4])) {
        result = std::to_string(system::RunAndWait(args[0], args[1], show, args[2]));
        return;
    }
    const intptr_t opened = platform::ShellExecute(args[0], args[1], args[2], show);
    result = opened > 32 ? "0" : std::to_string(opened == 0 ? -1 : opened);
}

void WindowExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(system::FindWindowByTitle(args[0]) != 0);
}

void MutexExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(platform::OpenMutex(args[0]) != nullptr);
}

bool RuntimePresent() {
    return platform::CanCreateInprocObject(kMetaDataDispenser, kMetaDataDispenserEx);
}

void RuntimeInstalled(const Args&, TtwEvalContext&, std::string& result) {
    result = TruthText(RuntimePresent());
}

// "major.minor" or "major.minor.build": the policy key of major.minor, holding a value named by the build
// when one is given.
void RuntimeVersionInstalled(const Args& args, TtwEvalContext&, std::string& result) {
    const std::string& version = args[0];
    const std::size_t firstPoint = version.find('.');
    if (firstPoint == std::string::npos || !RuntimePresent()) return void(result = "0");
    const std::size_t secondPoint = version.find('.', firstPoint + 1);
    const std::string key = kRuntimePolicy + version.substr(0, secondPoint);
    if (secondPoint == std::string::npos) return void(result = TruthText(system::RegKeyExists(key)));
    const std::string build =
        version.substr(secondPoint + 1, version.find('.', secondPoint + 1) - secondPoint - 1);
    result = TruthText(system::RegKeyExists(key) && system::RegValueExists(key, build));
}

} // namespace

void InstallMachineFunctions(TtwEvaluator& evaluator) {
    SetBuiltin(evaluator, "Execute", 5, Execute);
    SetBuiltin(evaluator, "NETFrameworkInstalled", 0, RuntimeInstalled);
    SetBuiltin(evaluator, "NETFrameworkInstalled", 1, RuntimeVersionInstalled);
    SetBuiltin(evaluator, "WindowExists", 1, WindowExists);
    SetBuiltin(evaluator, "MutexExists", 1, MutexExists);
}

} // namespace tw::script
