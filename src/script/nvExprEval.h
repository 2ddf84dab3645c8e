// The generic table-driven expression evaluator: a single-pass scanner that evaluates while it reads, an
// operator table with priorities, a function table with argument counts and four character classes.
// It knows no operator or function by itself; a derived evaluator fills the tables and computes them.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"

namespace tw::script {

// A syntax or lookup error; the message holds the error text, the expression and the position.
class TnvEvaluatorError : public std::runtime_error {
public:
    TnvEvaluatorError(const std::string& text, const std::string& expression, int position);
    const std::string& Text() const { return text_; }
    int Position() const { return position_; }

private:
    std::string text_;
    int position_;
};

// The error texts, each a resource string of its own.
namespace evaluator_errors {
constexpr const char* WrongArity = "Wrong operator arity (for example binary operator is used as unary).";
constexpr const char* UnknownOperator = "Unknown operator.";
constexpr const char* UnknownFunction = "Unknown function.";
constexpr const char* ExpressionExpected = "Expression expected.";
constexpr const char* CannotParseIdentifier = "Cannot parse identifier.";
constexpr const char* WrongParamCount = "Wrong quantity of parameters in function.";
constexpr const char* OperatorExpected = "Operator expected.";
constexpr const char* ParamsExpected = "Function parameters expected.";
constexpr const char* UnquotedQuote =
    "You may not use the quotation mark symbols in an expression that is not "
    "enclosed by quotation marks itself.";
constexpr const char* ClosingQuoteExpected = "Closing quotation mark is expected.";
} // namespace evaluator_errors

// Whatever the caller hands to every hook, operator and function; derived evaluators derive from it.
struct TnvEvalContext {
    virtual ~TnvEvalContext() = default;
};

using TnvArguments = std::vector<std::string>;

constexpr uint8_t opUnary = 1;
constexpr uint8_t opBinary = 2;

struct TnvOperator;
struct TnvFunction;
using TnvOperatorHandler =
    std::function<void(const TnvOperator& op, bool binary, const std::string& left, const std::string& right,
                       TnvEvalContext& context, std::string& result)>;
using TnvFunctionHandler =
    std::function<void(const TnvArguments& arguments, TnvEvalContext& context, std::string& result)>;

struct TnvOperator {
    std::string Name;
    uint8_t Arity = 0; // opUnary | opBinary
    int32_t Priority = 0;
    TnvOperatorHandler Handler; // empty: ApplyOperator computes it
    void* Data = nullptr;
    int ID = 0; // collection identifier, in order of insertion from 0
};

struct TnvFunction {
    std::string Name;           // one name or several comma-separated aliases
    int32_t ParamCount = 0;     // -1 accepts any number
    TnvFunctionHandler Handler; // empty: CallFunction computes it
    void* Data = nullptr;
    int ID = 0;
};

// An ordered table whose entries keep their position and identifier; names are indexed (ignoring ASCII
// case) so that lookups cost the same however long the table grows.
template <typename Entry> class TnvTable {
public:
    Entry& Add(Entry entry, const std::vector<std::string_view>& names) {
        entry.ID = int(entries_.size());
        entries_.push_back(std::make_unique<Entry>(std::move(entry)));
        for (std::string_view name : names) index_[std::string(name)].push_back(entries_.back().get());
        return *entries_.back();
    }
    // Entries carrying the name, in table order.
    const std::vector<Entry*>* Named(std::string_view name) const {
        auto found = index_.find(name);
        return found == index_.end() ? nullptr : &found->second;
    }
    std::size_t Count() const { return entries_.size(); }
    Entry& operator[](std::size_t index) const { return *entries_[index]; }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unordered_map<std::string, std::vector<Entry*>, TextHash, TextEqual> index_;
};

using TnvOperatorList = TnvTable<TnvOperator>;
using TnvFunctionList = TnvTable<TnvFunction>;
using TnvCharSet = std::bitset<256>;

class TnvEvaluator {
public:
    TnvEvaluator();
    virtual ~TnvEvaluator() = default;
    TnvEvaluator(const TnvEvaluator&) = delete;
    TnvEvaluator& operator=(const TnvEvaluator&) = delete;

    // Evaluates the whole expression; raises TnvEvaluatorError on a syntax or lookup error.
    std::string Evaluate(std::string_view expression, TnvEvalContext& context);

    TnvOperator& AddOperator(const std::string& name, uint8_t arity, int32_t priority,
                             TnvOperatorHandler handler = {}, void* data = nullptr);
    TnvFunction& AddFunction(const std::string& name, int32_t paramCount, TnvFunctionHandler handler = {},
                             void* data = nullptr);
    TnvOperator* FindOperator(std::string_view name) const;
    // count -1 matches every entry of the name.
    TnvFunction* FindFunction(std::string_view name, int count) const;
    bool IsOperator(std::string_view name) const { return FindOperator(name) != nullptr; }
    bool IsFunction(std::string_view name, int count) const { return FindFunction(name, count) != nullptr; }
    static int ComparePriority(const TnvOperator& a, const TnvOperator& b) { return a.Priority - b.Priority; }

    const TnvOperatorList& Operators() const { return operators_; }
    const TnvFunctionList& Functions() const { return functions_; }

protected:
    // Called for every completed operand; may rewrite it; false raises "Cannot parse identifier.".
    virtual bool ResolveOperand(std::string& operand, TnvEvalContext& context);
    virtual void ApplyOperator(const TnvOperator& op, bool binary, const std::string& left,
                               const std::string& right, TnvEvalContext& context, std::string& result) = 0;
    virtual void CallFunction(const TnvFunction& function, const TnvArguments& arguments,
                              TnvEvalContext& context, std::string& result) = 0;

    TnvCharSet IdentChars;
    TnvCharSet OperatorChars;
    TnvCharSet WordOperatorChars;
    TnvCharSet QuoteChars;

private:
    friend class TnvScanner;
    TnvOperatorList operators_;
    TnvFunctionList functions_;
};

// A character set of the listed characters, each taken literally.
TnvCharSet MakeCharSet(std::string_view members);
// The characters from first to last, both included.
TnvCharSet MakeCharRange(char first, char last);

} // namespace tw::script
