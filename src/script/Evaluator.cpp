// The engine's evaluator: its character classes, operators and plug-in functions, and the two evaluation
// routines with the error box and the silent abort.
#include "script/Evaluator.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "platform/AsciiCase.h"
#include "platform/MessageBox.h"
#include "project/ParseText.h"
#include "script/CallDLLFunction.h"
#include "script/ComponentFunctions.h"
#include "script/EvaluatorFunctions.h"
#include "script/EvaluatorValues.h"
#include "script/FileFunctions.h"
#include "script/MachineFunctions.h"
#include "script/RegistryFunctions.h"
#include "script/StringFunctions.h"
#include "system/nvUtils.h"

namespace tw::script {

namespace {

using Compute = std::string (*)(const std::string& left, const std::string& right, TtwEvalContext& context);

// Arithmetic as the host's floating point computes it, except that a division by zero, an overflow and an
// invalid operation are errors, reported like any other evaluation error.
std::string Arithmetic(double result, bool divisionByZero = false) {
    // The division flag is checked first. Divide sets it only for a nonzero dividend, so 1/0
    // reports a division by zero, while 0/0 produces NaN and reports an invalid operation.
    if (divisionByZero) throw std::runtime_error("Floating point division by zero.");
    if (std::isnan(result)) throw std::runtime_error("Invalid floating point operation.");
    if (std::isinf(result)) throw std::runtime_error("Floating point overflow.");
    return FormatNumber(result);
}

// The left operand is taken as the variable's name. The value is written through SetVariable, and
// the assigned text is the operator's result.
std::string Assign(const std::string& left, const std::string& right, TtwEvalContext& context) {
    project::SetVariable(context.Database, left, right);
    return right;
}
std::string Plus(const std::string& left, const std::string& right, TtwEvalContext&) {
    return Arithmetic(ReadNumber(left) + ReadNumber(right));
}
std::string Minus(const std::string& left, const std::string& right, TtwEvalContext&) {
    return Arithmetic(ReadNumber(left) - ReadNumber(right));
}
std::string Times(const std::string& left, const std::string& right, TtwEvalContext&) {
    return Arithmetic(ReadNumber(left) * ReadNumber(right));
}
std::string Divide(const std::string& left, const std::string& right, TtwEvalContext&) {
    double dividend = ReadNumber(left), divisor = ReadNumber(right);
    return Arithmetic(dividend / divisor, divisor == 0 && dividend != 0);
}
// Plain text concatenation; neither operand is read as a number.
std::string Join(const std::string& left, const std::string& right, TtwEvalContext&) {
    return left + right;
}
// Equality compares the texts exactly, unlike the ordering operators below, which compare the
// values ReadNumber gives.
std::string Equal(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(left == right);
}
std::string NotEqual(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(left != right);
}
// Both operands arrive already computed; each one's truth comes from IsTrue.
std::string And(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(IsTrue(left) && IsTrue(right));
}
std::string Or(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(IsTrue(left) || IsTrue(right));
}
// Unary only: the left operand is ignored.
std::string Not(const std::string&, const std::string& right, TtwEvalContext&) {
    return TruthText(!IsTrue(right));
}
std::string Less(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(ReadNumber(left) < ReadNumber(right));
}
std::string Greater(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(ReadNumber(left) > ReadNumber(right));
}
std::string LessOrEqual(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(ReadNumber(left) <= ReadNumber(right));
}
std::string GreaterOrEqual(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(ReadNumber(left) >= ReadNumber(right));
}
std::string In(const std::string& left, const std::string& right, TtwEvalContext&) {
    return TruthText(InCommaList(left, right));
}

// arity holds the opUnary and opBinary flags. Priorities run from 0 for ":=" to 6 for "not".
// binary or unary is null when the operator lacks that form.
struct OperatorEntry {
    const char* name;
    uint8_t arity;
    int32_t priority;
    Compute binary;
    Compute unary;
};

// Passing through Arithmetic turns the operand into FormatNumber's text and applies the same
// overflow and invalid-value checks.
std::string UnaryPlus(const std::string&, const std::string& right, TtwEvalContext&) {
    return Arithmetic(ReadNumber(right));
}
std::string UnaryMinus(const std::string&, const std::string& right, TtwEvalContext&) {
    return Arithmetic(-ReadNumber(right));
}

// In table order; an operator's collection identifier is its index here.
const OperatorEntry kOperators[] = {
    {":=", opBinary, 0, Assign, nullptr},
    {"+", opUnary | opBinary, 4, Plus, UnaryPlus},
    {"-", opUnary | opBinary, 4, Minus, UnaryMinus},
    {"*", opBinary, 5, Times, nullptr},
    {"/", opBinary, 5, Divide, nullptr},
    {"&", opBinary, 4, Join, nullptr},
    {"=", opBinary, 3, Equal, nullptr},
    {"<>", opBinary, 3, NotEqual, nullptr},
    {"and", opBinary, 2, And, nullptr},
    {"or", opBinary, 1, Or, nullptr},
    {"not", opUnary, 6, nullptr, Not},
    {"<", opBinary, 3, Less, nullptr},
    {">", opBinary, 3, Greater, nullptr},
    {"<=", opBinary, 3, LessOrEqual, nullptr},
    {">=", opBinary, 3, GreaterOrEqual, nullptr},
    {"in", opBinary, 3, In, nullptr},
};

void ShowErrorBox(const std::string& caption, const std::string& text) {
    system::ShowWizardBox(caption, text, platform::MB_ICONHAND);
}

// Never null: SetErrorBoxSink substitutes ShowErrorBox for nullptr.
TtwErrorBoxSink errorBoxSink = ShowErrorBox;
// Shared by EvaluateExpression and the two hooks. InstallEvaluator is the only place that sets
// them.
TtwEvaluator* installedEvaluator = nullptr;
project::TtwContext installedMainDatabase = nullptr;

// Called back by the database layer during expansion. The unsigned key becomes the plug-in ID, and
// userData is 0.
std::string ExpressionHook(project::TtwContext context, uint32_t pluginKey, const std::string& expression,
                           bool expandReferences) {
    return EvaluateExpression(context, int32_t(pluginKey), expression, 0, expandReferences);
}

bool ConditionHook(project::TtwContext context, const std::string& condition) {
    return EvaluateCondition(context, 0, condition);
}

} // namespace

// '%', '.', '[' and ']' may appear inside identifiers, and '%' is never read as an operator.
// Operators are added in table order so that each ID matches its index in kOperators, which
// ApplyOperator relies on.
TtwEvaluator::TtwEvaluator() {
    IdentChars |= MakeCharSet("%.[]");
    OperatorChars.reset('%');
    for (const OperatorEntry& entry : kOperators) AddOperator(entry.name, entry.arity, entry.priority);
    // This must come before the Install calls, because SetBuiltinHandler throws unless the table
    // entry already exists.
    RegisterBuiltinFunctions(*this);
    InstallComponentFunctions(*this);
    InstallFileFunctions(*this);
    InstallRegistryFunctions(*this);
    InstallMachineFunctions(*this);
    InstallCallDLLFunction(*this);
}

std::string TtwEvaluator::Evaluate(project::TtwContext database, int32_t pluginID,
                                   std::string_view expression, int32_t userData, bool expand) {
    TtwEvalContext context;
    context.Database = database;
    context.PluginID = pluginID;
    context.ExpandText = expand;
    context.UserData = userData;
    return TnvEvaluator::Evaluate(expression, context);
}

bool TtwEvaluator::ResolveOperand(std::string& operand, TnvEvalContext& context) {
    auto& twContext = static_cast<TtwEvalContext&>(context);
    // When expansion is on, every operand is passed through ParseText before use; otherwise it is
    // left as written. Resolution never fails.
    if (twContext.ExpandText)
        operand = project::ParseText(twContext.Database, uint32_t(twContext.PluginID), operand);
    return true;
}

void TtwEvaluator::ApplyOperator(const TnvOperator& op, bool binary, const std::string& left,
                                 const std::string& right, TnvEvalContext& context, std::string& result) {
    // An ID outside the table is reported as an ordinary evaluation error instead of indexing past
    // the array.
    if (op.ID < 0 || std::size_t(op.ID) >= std::size(kOperators))
        throw std::runtime_error("Operator \"" + op.Name + "\" has no implementation.");
    const OperatorEntry& entry = kOperators[op.ID];
    Compute compute = binary ? entry.binary : entry.unary;
    result = compute(left, right, static_cast<TtwEvalContext&>(context));
}

void TtwEvaluator::CallFunction(const TnvFunction& function, const TnvArguments& arguments,
                                TnvEvalContext& context, std::string& result) {
    result.clear();
    // Without a messenger, or when the owning plug-in answers false, the function's result is
    // empty text.
    if (!messenger_) return;
    auto& twContext = static_cast<TtwEvalContext&>(context);
    std::string answer;
    if (messenger_->CalcFunction(function.Data, function.ID, function.Name, arguments, twContext.UserData,
                                 answer))
        result = std::move(answer);
}

int TtwEvaluator::RegisterPluginFunction(void* plugin, const std::string& name, int32_t paramCount) {
    // A duplicate name and count answers 0, which tells the caller that nothing was registered.
    if (FindFunction(name, paramCount)) return 0;
    return AddFunction(name, paramCount, {}, plugin).ID;
}

void TtwEvaluator::AnnounceFunctions() {
    if (!messenger_) return;
    // Announces every entry in the table, built-ins included.
    for (std::size_t i = 0; i < Functions().Count(); ++i)
        messenger_->FunctionRegistered(Functions()[i].Name, Functions()[i].ParamCount);
}

void TtwEvaluator::SetBuiltinHandler(std::string_view name, int32_t paramCount, TnvFunctionHandler handler) {
    TnvFunction* function = FindFunction(name, paramCount);
    // The entry FindFunction returns must have exactly this count and no plug-in attached in Data;
    // otherwise the handler is refused.
    if (!function || function->ParamCount != paramCount || function->Data)
        throw std::logic_error("No built-in function " + std::string(name) + " takes that many arguments.");
    function->Handler = std::move(handler);
}

void SetErrorBoxSink(TtwErrorBoxSink sink) {
    errorBoxSink = sink ? sink : ShowErrorBox;
}

void WriteErrorToStderr(const std::string&, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Passing nullptr also clears both database hooks.
void InstallEvaluator(TtwEvaluator* evaluator, project::TtwContext mainDatabase) {
    installedEvaluator = evaluator;
    installedMainDatabase = mainDatabase;
    project::SetExpressionHook(evaluator ? ExpressionHook : nullptr);
    project::SetConditionHook(evaluator ? ConditionHook : nullptr);
}

TtwEvaluator* InstalledEvaluator() {
    return installedEvaluator;
}

std::string EvaluateExpression(project::TtwContext database, int32_t pluginID, std::string_view expression,
                               int32_t userData, bool expand) {
    // This check sits outside the try block, so it reaches the caller directly and is never shown
    // in the error box.
    if (!installedEvaluator) throw std::logic_error("No evaluator is installed.");
    try {
        // A null database falls back to the main database given at installation.
        return installedEvaluator->Evaluate(database ? database : installedMainDatabase, pluginID, expression,
                                            userData, expand);
    } catch (const TtwSilentAbort&) {
        throw;
    } catch (const std::exception& error) {
        // A std::exception is shown with its own text and then becomes a silent abort. Exceptions
        // of other types pass through unchanged.
        errorBoxSink(ExpressionErrorCaption, error.what());
        throw TtwSilentAbort();
    }
}

bool EvaluateCondition(project::TtwContext database, int32_t pluginID, std::string_view expression,
                       int32_t userData, bool expand) {
    return IsTrue(EvaluateExpression(database, pluginID, expression, userData, expand));
}

} // namespace tw::script
