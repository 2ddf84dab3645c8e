// The registry functions, on registry paths such as "HKLM\SOFTWARE\...".
#include "script/RegistryFunctions.h"

#include <algorithm>

#include "platform/Registry.h"
#include "script/BuiltinHandlers.h"
#include "script/EvaluatorValues.h"
#include "system/nvRegIni.h"

namespace tw::script {

namespace {

using Args = TnvArguments;

void RegKeyExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(system::RegKeyExists(args[0]));
}
void RegParamExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(system::RegValueExists(args[0], args[1]));
}
void GetRegParam(const Args& args, TtwEvalContext&, std::string& result) {
    // The key path, value name and third argument are passed through unchanged, and the text
    // returned is the function's value.
    result = system::ReadRegString(args[0], args[1], args[2]);
}
// Types 0 REG_SZ, 1 REG_DWORD, 2 REG_BINARY, 3 REG_MULTI_SZ; below and above count as the nearest.
void SetRegParam(const Args& args, TtwEvalContext&, std::string& result) {
    static const uint32_t kTypes[] = {platform::REG_SZ, platform::REG_DWORD, platform::REG_BINARY,
                                      platform::REG_MULTI_SZ};
    // The clamp maps "7" to REG_MULTI_SZ and "-2" to REG_SZ. Unreadable text reads as 0, which is
    // REG_SZ.
    const uint32_t type = kTypes[std::clamp(ReadInteger(args[3], 0), 0, 3)];
    // The value text is passed with its chosen type, and the answer is "1" or "0" for the write's
    // success.
    result = TruthText(system::WriteRegText(args[0], args[1], type, args[2]));
}

} // namespace

void InstallRegistryFunctions(TtwEvaluator& evaluator) {
    // The names and counts match the registry entries of the built-in table.
    SetBuiltin(evaluator, "RegKeyExists", 1, RegKeyExists);
    SetBuiltin(evaluator, "RegParamExists", 2, RegParamExists);
    SetBuiltin(evaluator, "GetRegParam", 3, GetRegParam);
    SetBuiltin(evaluator, "SetRegParam", 4, SetRegParam);
}

} // namespace tw::script
