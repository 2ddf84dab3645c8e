// The built-in functions that look components and their files up in the project database.
#pragma once

namespace tw::script {

class TtwEvaluator;

void InstallComponentFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
