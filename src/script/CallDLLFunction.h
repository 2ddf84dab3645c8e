// The built-in function "CallDLL": a call of any exported function of any library, with arguments built
// from texts, integers, truth values and variables, and the variables read back after the call.
#pragma once

namespace tw::script {

class TtwEvaluator;

void InstallCallDLLFunction(TtwEvaluator& evaluator);

} // namespace tw::script
