// "ComponentEnabled" and "GetDstFileNameByID": lookups by ID (ignoring case) in the main database's
// components.
#include "script/ComponentFunctions.h"

#include "project/TWItems.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "script/BuiltinHandlers.h"
#include "script/EvaluatorValues.h"

namespace tw::script {

namespace {

using Args = TnvArguments;

project::TtwComponent* FindComponent(TtwEvalContext& context, const std::string& id) {
    return project::MainDatabaseOfContext(context.Database).Components->FindByID(id);
}

void ComponentEnabled(const Args& args, TtwEvalContext& context, std::string& result) {
    result = TruthText(FindComponent(context, args[0]) != nullptr);
}

// The file's destination as stored, not expanded; "" when the component or the file is not there.
void GetDstFileNameByID(const Args& args, TtwEvalContext& context, std::string& result) {
    project::TtwComponent* component = FindComponent(context, args[0]);
    project::TtwFile* file = component ? component->Files->FindByID(args[1]) : nullptr;
    if (file) result = file->Dst;
}

} // namespace

void InstallComponentFunctions(TtwEvaluator& evaluator) {
    SetBuiltin(evaluator, "ComponentEnabled", 1, ComponentEnabled);
    SetBuiltin(evaluator, "GetDstFileNameByID", 2, GetDstFileNameByID);
}

} // namespace tw::script
