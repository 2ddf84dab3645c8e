// The evaluator's functions on parameter blocks and messages: scripts read, answer and send messages.
#include "plugins/TWMessages.h"
#include "plugins/TWPlugins.h"
#include "script/Evaluator.h"
#include "script/EvaluatorValues.h"

namespace tw::plugins {

namespace {

using script::ReadInteger;
using script::TnvArguments;
using script::TnvEvalContext;

// Block numbers, indexes and counts reach these handlers as script text, and every one of them
// goes through this single conversion.
int Number(const std::string& text) {
    return ReadInteger(text, 0);
}

} // namespace

void InstallMessageFunctions(script::TtwEvaluator& evaluator, TtwMessageParamsBlocks& blocks) {
    // Each handler keeps a reference to `blocks`, so the registry must outlive the evaluator's use
    // of these functions. `count` is the argument count the evaluator is told.
    auto install = [&](const char* name, int count, auto body) {
        evaluator.SetBuiltinHandler(name, count,
                                    [&blocks, body](const TnvArguments& args, TnvEvalContext&,
                                                    std::string& result) { body(blocks, args, result); });
    };
    // The text is copied into `result`, so how long the registry's text stays valid does not
    // matter here.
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
    // Every argument becomes a string parameter, in order. For example, CreateParams("a", "7")
    // gives a new block with two string parameters and answers that block's number as text.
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

// An unknown message name gets a new number from Register rather than failing. The fourth argument
// sets broadcast and the fifth sets freeInput, and only a leading '1' counts as true: "1" and "10"
// do, "true" and "-1" do not.
void InstallSendMessageFunction(script::TtwEvaluator& evaluator, TPluginList& list) {
    evaluator.SetBuiltinHandler(
        "SendMessage", 5, [&list](const TnvArguments& args, TnvEvalContext&, std::string& result) {
            const int32_t message = list.Messages().Register(args[0]);
            result = std::to_string(list.Dispatch(0, message, Number(args[1]), Number(args[2]),
                                                  args[4].starts_with('1'), args[3].starts_with('1')));
        });
}

} // namespace tw::plugins
