// How a group of built-in functions installs its handlers into the evaluator's table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/Evaluator.h"

namespace tw::script {

using TtwBuiltin = void (*)(const TnvArguments& args, TtwEvalContext& context, std::string& result);

// Makes `builtin` the handler of the table entry with this name and argument count.
inline void SetBuiltin(TtwEvaluator& evaluator, std::string_view name, int32_t paramCount,
                       TtwBuiltin builtin) {
    evaluator.SetBuiltinHandler(
        name, paramCount, [builtin](const TnvArguments& args, TnvEvalContext& context, std::string& result) {
            builtin(args, static_cast<TtwEvalContext&>(context), result);
        });
}

} // namespace tw::script
