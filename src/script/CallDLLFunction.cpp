// "CallDLL": library, function, result type (0 integer, 1 text), then pairs of argument type and value.
// Cells, texts and buffers live in guarded memory for the call, so that a library that writes past one
// faults, and the fault becomes the function's error, instead of overwriting the engine's data.
#include "script/CallDLLFunction.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/GuardedBuffer.h"
#include "project/Variables.h"
#include "script/BuiltinHandlers.h"
#include "script/EvaluatorValues.h"
#include "script/nvCallDLL.h"

namespace tw::script {

namespace {

// The argument types of the scripts.
enum ArgumentType : int32_t {
    atBool,
    atBoolVariable,
    atInt,
    atIntVariable,
    atText,
    atTextVariable,
};

constexpr const char* kExceptionInCall = "Exception during CallDLL execution.\rCheck function parameters.";

// An argument's memory and the variable it is read back into.
struct Argument {
    int32_t type = atBool;
    std::string variable;
    std::unique_ptr<platform::GuardedBuffer> memory;

    int32_t Cell() const {
        int32_t value;
        std::memcpy(&value, memory->Data(), sizeof value);
        return value;
    }
};

std::unique_ptr<platform::GuardedBuffer> CellHolding(int32_t value) {
    auto cell = std::make_unique<platform::GuardedBuffer>(sizeof value);
    std::memcpy(cell->Data(), &value, sizeof value);
    return cell;
}

// The text and its terminator.
std::unique_ptr<platform::GuardedBuffer> TextHolding(const std::string& text) {
    auto buffer = std::make_unique<platform::GuardedBuffer>(text.size() + 1);
    std::memcpy(buffer->Data(), text.c_str(), text.size() + 1);
    return buffer;
}

Argument Prepare(int32_t type, const std::string& value, TtwEvalContext& context, TnvCallDLLFunction& call) {
    Argument argument;
    argument.type = type;
    switch (type) {
    case atBool:
        call.AddBool(IsTrue(value));
        break;
    case atBoolVariable:
        argument.memory = CellHolding(project::GetVariableBool(context.Database, value, false) ? -1 : 0);
        call.AddBoolRef(reinterpret_cast<int32_t*>(argument.memory->Data()));
        break;
    case atInt:
        call.AddInt(ReadInteger(value, 0));
        break;
    case atIntVariable:
        argument.memory = CellHolding(ReadInteger(project::GetVariable(context.Database, value, ""), 0));
        call.AddIntRef(reinterpret_cast<int32_t*>(argument.memory->Data()));
        break;
    case atText:
        argument.memory = TextHolding(value);
        call.AddString(argument.memory->Data());
        break;
    case atTextVariable:
        argument.memory = TextHolding(project::GetVariable(context.Database, value, ""));
        call.AddString(argument.memory->Data());
        break;
    default:
        throw std::runtime_error("Incorrect parameter type in CallDLL");
    }
    if (type == atBoolVariable || type == atIntVariable || type == atTextVariable) argument.variable = value;
    return argument;
}

void WriteBack(const Argument& argument, TtwEvalContext& context) {
    switch (argument.type) {
    case atBoolVariable:
        project::SetVariable(context.Database, argument.variable, TruthText(argument.Cell() != 0));
        break;
    case atIntVariable:
        project::SetVariable(context.Database, argument.variable, std::to_string(argument.Cell()));
        break;
    case atTextVariable: // the buffer as long as the value was, whatever the library wrote into it
        project::SetVariable(context.Database, argument.variable,
                             std::string(argument.memory->Data(), argument.memory->Size() - 1));
        break;
    default:
        break;
    }
}

void CallDLL(const TnvArguments& args, TtwEvalContext& context, std::string& result) {
    if (args.size() < 3 || args.size() % 2 == 0)
        throw std::runtime_error("Insufficient parameters in CallDLL");
    TnvCallDLLFunction call(args[0]);
    call.SetFunction(args[1]);
    int32_t resultType = -1;
    if (!TryReadInteger(args[2], resultType) || (resultType != 0 && resultType != 1))
        throw std::runtime_error("Incorrect result type in CallDLL");
    std::vector<Argument> arguments;
    for (std::size_t i = 3; i < args.size(); i += 2)
        arguments.push_back(Prepare(ReadInteger(args[i], -1), args[i + 1], context, call));
    uintptr_t returned = 0;
    std::string text;
    try {
        returned = call.Call();
        if (resultType == 1) text = ReadForeignText(returned);
    } catch (...) {
        throw std::runtime_error(kExceptionInCall);
    }
    for (const Argument& argument : arguments) WriteBack(argument, context);
    // The low half of the return register is the 32-bit integer a function returns.
    result = resultType == 0 ? std::to_string(int32_t(uint32_t(returned))) : text;
}

} // namespace

void InstallCallDLLFunction(TtwEvaluator& evaluator) {
    SetBuiltin(evaluator, "CallDLL", -1, CallDLL);
}

} // namespace tw::script
