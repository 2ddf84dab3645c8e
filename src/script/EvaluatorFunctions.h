// The built-in function table of the engine's evaluator.
#pragma once

namespace tw::script {

class TtwEvaluator;

// Registers every built-in in table order. The functions on the machine (files, the registry, programs,
// DLL calls) get their handlers from their own units here; those that need a later subsystem (installation
// control, parameter blocks and messages) get their entry now and their handler from that subsystem
// (TtwEvaluator::SetBuiltinHandler); until then a call reports that the function is not available.
void RegisterBuiltinFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
