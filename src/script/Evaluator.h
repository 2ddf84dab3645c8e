// The engine's evaluator: the sixteen operators, the built-in functions, operands expanded as texts, the
// functions that plug-ins register, and the two routines through which every subsystem evaluates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/Variables.h"
#include "script/nvExprEval.h"

namespace tw::script {

struct TtwEvalContext : TnvEvalContext {
    project::TtwContext Database = nullptr;
    int32_t PluginID = 0;
    bool ExpandText = false;
    int32_t UserData = 0;
};

// The dispatcher's side as the evaluator sees it; the plug-in layer implements it.
class TtwPluginMessenger {
public:
    virtual ~TtwPluginMessenger() = default;
    // Event 25 (EV_FUNCTIONREGISTERED) to all plug-ins: the function's name and parameter count.
    virtual void FunctionRegistered(const std::string& name, int32_t paramCount) = 0;
    // Event 19 (EV_CALCFUNCTION) to the plug-in that owns the function; false when it answered 0.
    virtual bool CalcFunction(void* plugin, int32_t functionID, const std::string& name,
                              const TnvArguments& arguments, int32_t userData, std::string& result) = 0;
};

class TtwEvaluator : public TnvEvaluator {
public:
    TtwEvaluator();

    std::string Evaluate(project::TtwContext database, int32_t pluginID, std::string_view expression,
                         int32_t userData, bool expand);
    // The new entry's identifier, or 0 when a function of the name and count exists already.
    int RegisterPluginFunction(void* plugin, const std::string& name, int32_t paramCount);
    void AnnounceFunctions();
    void SetMessenger(TtwPluginMessenger* messenger) { messenger_ = messenger; }
    // Installs the handler of a built-in whose table entry is registered here; the subsystem that provides
    // the service brings it.
    void SetBuiltinHandler(std::string_view name, int32_t paramCount, TnvFunctionHandler handler);

protected:
    bool ResolveOperand(std::string& operand, TnvEvalContext& context) override;
    void ApplyOperator(const TnvOperator& op, bool binary, const std::string& left, const std::string& right,
                       TnvEvalContext& context, std::string& result) override;
    void CallFunction(const TnvFunction& function, const TnvArguments& arguments, TnvEvalContext& context,
                      std::string& result) override;

private:
    TtwPluginMessenger* messenger_ = nullptr;
};

// Raised after an evaluation error has been shown: it ends the caller's run without a further message.
class TtwSilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Where the error box goes: a message box on the machine (the default; nullptr restores it), or for the
// tools WriteErrorToStderr, which writes the text alone.
using TtwErrorBoxSink = void (*)(const std::string& caption, const std::string& text);
void SetErrorBoxSink(TtwErrorBoxSink sink);
void WriteErrorToStderr(const std::string& caption, const std::string& text);
constexpr const char* ExpressionErrorCaption = "Expression evaluation error";

// The evaluator that EvaluateExpression uses and the main database it falls back on; installing also fills
// the expansion's expression hook and the condition hook of the database layer. The engine installs them at
// start-up; nullptr removes them.
void InstallEvaluator(TtwEvaluator* evaluator, project::TtwContext mainDatabase);
TtwEvaluator* InstalledEvaluator();

// Evaluates in `database` (the main database when none is given). Any error is shown in the error box and
// then raised again as TtwSilentAbort.
std::string EvaluateExpression(project::TtwContext database, int32_t pluginID, std::string_view expression,
                               int32_t userData = 0, bool expand = true);
// True when the result starts with "1"; an empty expression is false.
bool EvaluateCondition(project::TtwContext database, int32_t pluginID, std::string_view expression,
                       int32_t userData = 0, bool expand = true);

} // namespace tw::script
