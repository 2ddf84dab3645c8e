// The built-in functions on the machine's registry: keys and values tested, read as text and written by type.
#pragma once

namespace tw::script {

class TtwEvaluator;

void InstallRegistryFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
