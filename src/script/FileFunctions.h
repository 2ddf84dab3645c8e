// The built-in functions on files and folders of the machine: path parts, existence, size, date and
// version, creating folders, renaming, copying and deleting files, and reading and writing them whole.
#pragma once

namespace tw::script {

class TtwEvaluator;

void InstallFileFunctions(TtwEvaluator& evaluator);

} // namespace tw::script
