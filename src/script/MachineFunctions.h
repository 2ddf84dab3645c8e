// The built-in functions that start programs and ask the machine about its windows, mutexes and the
// managed-code runtime.
#pragma once

namespace tw::script {

class TtwEvaluator;

void InstallMachineFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
