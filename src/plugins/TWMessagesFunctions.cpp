// The evaluator's functions on parameter blocks: scripts read and answer messages through them.
#include "plugins/TWMessages.h"
#include "script/Evaluator.h"
#include "script/EvaluatorValues.h"

namespace tw::plugins {

namespace {

using script::ReadInteger;
using script::TnvArguments;
using script::TnvEvalContext;

int Number(const std::string& text) {
    return ReadInteger(text, 0);
}

} // namespace

void InstallMessageFunctions(script::TtwEvaluator& evaluator, TtwMessageParamsBlocks& blocks) {
    auto install = [&](const char* name, int count, auto body) {
        evaluator.SetBuiltinHandler(name, count,
                                    [&blocks, body](const TnvArguments& args, TnvEvalContext&,
                                                    std::string& result) { body(blocks, args, result); });
    };
    install("GetParam", 2, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string& result) {
        result = b.GetString(Number(args[0]), Number(args[1]));
    });
    install("SetParam", 3, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string&) {
        b.SetString(Number(args[0]), Number(args[1]), args[2]);
    });
    install("AddParam", 2, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string&) {
        b.AddString(Number(args[0]), args[1]);
    });
    install("GetParamCount", 1, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string& result) {
        result = std::to_string(b.GetCount(Number(args[0])));
    });
    install("SetParamCount", 2, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string&) {
        b.SetCount(Number(args[0]), Number(args[1]));
    });
    install("CreateParams", -1, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string& result) {
        int block = b.CreateBlock();
        for (const std::string& arg : args) b.AddString(block, arg);
        result = std::to_string(block);
    });
    install("CreateParamsBlock", 0, [](TtwMessageParamsBlocks& b, const TnvArguments&, std::string& result) {
        result = std::to_string(b.CreateBlock());
    });
    install("DestroyParamsBlock", 1, [](TtwMessageParamsBlocks& b, const TnvArguments& args, std::string&) {
        b.DestroyBlock(Number(args[0]));
    });
}

} // namespace tw::plugins
