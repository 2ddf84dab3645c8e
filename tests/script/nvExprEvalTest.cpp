// The generic evaluator with tables of its own: handlers against the virtual hooks, aliases and overloads,
// the resolve hook, and nesting that must not exhaust the stack.
#include <gtest/gtest.h>

#include "script/nvExprEval.h"

namespace tw::script {
namespace {

// Joins its operands in brackets, so that the grouping of every reduction shows in the result.
class GroupingEvaluator : public TnvEvaluator {
public:
    // + is binary and unary at priority 1, * is 2 and ^ is 3. neg is unary at 9 and has its own
    // handler, so it bypasses ApplyOperator. Functions get IDs in order of adding: "Pair,Two"
    // declares two aliases of one two-argument function as ID 0, "Pair" with no arguments is ID 1,
    // and Count, with -1 for any number of arguments, is ID 2.
    GroupingEvaluator() {
        AddOperator("+", opBinary | opUnary, 1);
        AddOperator("*", opBinary, 2);
        AddOperator("^", opBinary, 3);
        AddOperator("neg", opUnary, 9,
                    [](const TnvOperator&, bool, const std::string&, const std::string& right,
                       TnvEvalContext&, std::string& result) { result = "~" + right; });
        AddFunction("Pair,Two", 2);
        AddFunction("Pair", 0);
        AddFunction("Count", -1, [](const TnvArguments& args, TnvEvalContext&, std::string& result) {
            result = std::to_string(args.size());
        });
    }
    bool refuse = false;

protected:
    // Returning false makes the evaluator raise CannotParseIdentifier; only "bad" is ever refused,
    // and only while refuse is set.
    bool ResolveOperand(std::string& operand, TnvEvalContext&) override {
        if (operand == "bad") return !refuse;
        return true;
    }
    // Brackets around every result make each reduction's grouping visible in the output.
    void ApplyOperator(const TnvOperator& op, bool binary, const std::string& left, const std::string& right,
                       TnvEvalContext&, std::string& result) override {
        result = binary ? "(" + left + op.Name + right + ")" : "(" + op.Name + right + ")";
    }
    // Uses the registered name as written, alias list included, followed by each argument and a
    // semicolon.
    void CallFunction(const TnvFunction& function, const TnvArguments& args, TnvEvalContext&,
                      std::string& result) override {
        result = function.Name + "[";
        for (const std::string& arg : args) result += arg + ";";
        result += "]";
    }
};

struct Case {
    const char* expression;
    const char* result;
};

class GenericEvaluator : public ::testing::Test {
protected:
    std::string Eval(const std::string& expression) { return evaluator.Evaluate(expression, context); }
    GroupingEvaluator evaluator;
    TnvEvalContext context;
};

// neg binds tightest and its own handler yields "~a" unbracketed. A function name without brackets
// is a call with no arguments, and Count counts a bracketed argument as one.
TEST_F(GenericEvaluator, GroupsWithAtMostTwoPendingOperators) {
    const Case cases[] = {
        {"a + b + c", "((a+b)+c)"},
        {"a + b * c", "(a+(b*c))"},
        {"a * b + c", "((a*b)+c)"},
        {"a + b * c ^ d", "(a+((b*c)^d))"}, // priorities rising over three levels group from the left
        {"+a * b", "((+a)*b)"},
        {"neg a + b", "(~a+b)"},
        {"(a + b) * c", "((a+b)*c)"},
        {"Pair(x, y + z)", "Pair,Two[x;(y+z);]"},
        {"Two(x,y)", "Pair,Two[x;y;]"},
        {"Pair + x", "(Pair[]+x)"},
        {"Count(a, b, c, d, e)", "5"},
        {"Count(Count(a), (b))", "2"},
        {"  a  ", "a"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(GenericEvaluator, LooksUpOverloadsByCountAndAliasesIgnoringCase) {
    // Lookup ignores case. An alias matches only the overload it was declared with, so "two" with
    // no arguments fails. A count of -1 returns the first registered overload, ID 0. Count accepts
    // any count, and the alias list text itself is no name.
    EXPECT_NE(evaluator.FindFunction("pair", 0), nullptr);
    EXPECT_EQ(evaluator.FindFunction("two", 0), nullptr);
    EXPECT_EQ(evaluator.FindFunction("TWO", 2)->ID, 0);
    EXPECT_EQ(evaluator.FindFunction("Pair", 0)->ID, 1);
    EXPECT_EQ(evaluator.FindFunction("Pair", -1)->ID, 0);
    EXPECT_EQ(evaluator.FindFunction("count", 17)->ID, 2);
    EXPECT_EQ(evaluator.FindFunction("Pair,Two", 2), nullptr);
    EXPECT_TRUE(evaluator.IsOperator("NEG"));
    // Positive means the first operator binds tighter.
    EXPECT_GT(TnvEvaluator::ComparePriority(*evaluator.FindOperator("*"), *evaluator.FindOperator("+")), 0);
    try {
        Eval("Pair(a, b, c)");
        FAIL();
    } catch (const TnvEvaluatorError& error) {
        EXPECT_EQ(error.Text(), evaluator_errors::WrongParamCount);
        // No overload takes three arguments. Position 13 is the closing bracket, the last of the
        // thirteen characters of "Pair(a, b, c)".
        EXPECT_EQ(error.Position(), 13);
    }
}

TEST_F(GenericEvaluator, ResolveOperandCanRefuse) {
    // With refuse off, "bad" passes through unchanged.
    EXPECT_EQ(Eval("bad"), "bad");
    evaluator.refuse = true;
    try {
        Eval("a + bad");
        FAIL();
    } catch (const TnvEvaluatorError& error) {
        EXPECT_EQ(error.Text(), evaluator_errors::CannotParseIdentifier);
        // Position 8 is one past the seven characters of "a + bad".
        EXPECT_EQ(error.Position(), 8);
    }
}

TEST_F(GenericEvaluator, DeepNestingCostsNoStack) {
    // A hundred thousand levels of brackets or calls must evaluate. Unclosed brackets are accepted
    // as well. Nested Counts give 1 at the outside, and a flat list of 100001 arguments counts
    // them all.
    constexpr int depth = 100000;
    EXPECT_EQ(Eval(std::string(depth, '(') + "a" + std::string(depth, ')')), "a");
    EXPECT_EQ(Eval(std::string(depth, '(') + "a"), "a");
    std::string calls;
    for (int i = 0; i < depth; ++i) calls += "Count(";
    calls += "x" + std::string(depth, ')');
    EXPECT_EQ(Eval(calls), "1");
    std::string arguments = "Count(a";
    for (int i = 0; i < depth; ++i) arguments += ",a";
    EXPECT_EQ(Eval(arguments + ")"), std::to_string(depth + 1));
}

TEST_F(GenericEvaluator, ErrorMessageNamesExpressionAndPosition) {
    try {
        Eval("  (a + ) ");
        FAIL();
    } catch (const TnvEvaluatorError& error) {
        // The message shows the expression without its outer blanks. Position 6 is the closing
        // bracket within "(a + )".
        EXPECT_STREQ(error.what(), "Expression expected.\r\n\r\nExpression: (a + )\r\nPosition: 6");
    }
}

} // namespace
} // namespace tw::script
