// The built-in function table of the engine's evaluator.
#pragma once

namespace tw::script {

class TtwEvaluator;

// Registers every built-in in table order. Functions that need a service of a later subsystem (files, the
// registry, programs, message boxes, installation control, DLL calls, parameter blocks and
// messages) get their entry now and their handler from that subsystem (TtwEvaluator::SetBuiltinHandler);
// until then a call reports that the function is not available.
void RegisterBuiltinFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
