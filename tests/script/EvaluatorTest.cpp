// The engine's evaluator: operators, operand expansion, errors with their positions, the error box and the
// silent abort, plug-in functions, and the built-in functions that need no system service.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "ScriptFixture.h"
#include "platform/MessageBox.h"
#include "script/EvaluatorValues.h"
#include "support/TempMachine.h"

namespace tw::script {
namespace {

using test::ScriptFixture;

struct Case {
    const char* expression;
    const char* result;
};

class Evaluator : public ScriptFixture {};

TEST_F(Evaluator, OperatorsAndGrouping) {
    // '1.0 = 1' is false but '1.0 < 2' is true, so = compares the texts while < compares numbers.
    // '7 / 2 * 2' groups left to right and gives 7. In "'a' & 'b' & 1 + 1", & binds tighter: 'ab1'
    // reads as 0, plus 1 gives 1. An unclosed '(' is accepted, and text after an unmatched ')' is
    // ignored. 'in' splits on commas and keeps spaces, so ' b' is not b.
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"10 - 2 - 3", "5"},
        {"(1 + 2) * 3", "9"},
        {"- 2 * 3", "-6"},
        {"not 0", "1"},
        {"not 1 = 0", "1"},
        {"1 < -1", "0"},
        {"'a''b'", "a'b"},
        {"\"it's\"", "it's"},
        {"'say \"hi\"'", "say \"hi\""},
        {"1.0 = 1", "0"},
        {"1.0 < 2", "1"},
        {"abc + 1", "1"},
        {"abc = abc", "1"},
        {"1 / 4", "0.25"},
        {"7 / 2 * 2", "7"},
        {"b in 'a,b'", "1"},
        {"b in 'a, b'", "0"},
        {"B in 'a,b'", "1"},
        {"'' in ',,'", "0"},
        {"1 and 1 or 0", "1"},
        {"0 or 0 and 1", "0"},
        {"'a' & 'b' & 1 + 1", "1"},
        {"2 <> 3", "1"},
        {"3 >= 3", "1"},
        {"3 <= 2", "0"},
        {"5 > 2", "1"},
        {"+'12abc'", "0"},
        {"(1+2", "3"},
        {"1+2) + 7", "3"},
        {"((((1))))", "1"},
        {"1e300 * '1e-300'", "1"},
        {"1e-3", "-3"}, // "-" is no identifier character: 1e (read as 0) minus 3
        {"0 / 0.5", "0"},
        {"1E20 + 0", "1E20"},
        {"GetVar ('X')", ""},
        {"Length('abc') + 1", "4"},
        {"  ", ""},
    };
    // Eval expands operands, as the fixture's shorthand does.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(Evaluator, AssignmentGroupsDifferentlyFromTextbookPrecedence) {
    // The same right side gives 7 on its own, but 9 after ':=', and 9 is what gets stored.
    EXPECT_EQ(Eval("x := 1 + 2 * 3"), "9");
    EXPECT_EQ(Var("x"), "9");
    EXPECT_EQ(Eval("y := 'v'"), "v");
    EXPECT_EQ(Var("y"), "v");
}

TEST_F(Evaluator, OperandsAreExpandedWhenAsked) {
    SetVar("Name", "value");
    SetVar("Other", "%Name%!");
    EXPECT_EQ(Eval("%Name%"), "value");
    EXPECT_EQ(Eval("%Other%"), "value!");
    // Expansion also applies to operands built by concatenation, so the joined '%Name%' resolves.
    EXPECT_EQ(Eval("('%' & 'Name' & '%')"), "value");
    // An unknown reference stays as written, not empty.
    EXPECT_EQ(Eval("%Unknown%"), "%Unknown%");
    // With the last argument false, operands are not expanded, and the reference comes back
    // literally.
    EXPECT_EQ(evaluator.Evaluate(Db(), 0, "%Name%", 0, false), "%Name%");
    EXPECT_EQ(Eval("GetVar('Name')"), "value");
}

struct ErrorCase {
    const char* expression;
    const char* text;
    int position;
};

TEST_F(Evaluator, ErrorsCarryTheirTextAndPosition) {
    namespace e = evaluator_errors;
    // Positions count from 1. "'abc" has 4 characters and reports 5, one past the end. "Length(1,
    // 2)" points at the closing parenthesis, 12. A tab is not taken as spacing before an operator,
    // so '1\t+ 2' fails at 2. The byte \xe9 is not an identifier character, so it stops 'caf'.
    const ErrorCase cases[] = {
        {"not not 0", e::ExpressionExpected, 8},
        {"- - 1", e::ExpressionExpected, 3},
        {"1<-1", e::UnknownOperator, 2},
        {"1 ++ 1", e::UnknownOperator, 3},
        {"abc'", e::UnquotedQuote, 4},
        {"'abc", e::ClosingQuoteExpected, 5},
        {"AbortInstall()", e::ExpressionExpected, 14},
        {"Length", e::ParamsExpected, 7},
        {"Length + 1", e::ParamsExpected, 8},
        {"Lengthx(1)", e::UnknownFunction, 1},
        {"1 + Lengthx(1)", e::UnknownFunction, 5},
        {"Length(1, 2)", e::WrongParamCount, 12},
        {"1 2", e::OperatorExpected, 3},
        {"1, 2", e::OperatorExpected, 2},
        {"1\t+ 2", e::OperatorExpected, 2},
        {"1 +\t2", e::ExpressionExpected, 4},
        {"1 +", e::ExpressionExpected, 4},
        {"()", e::ExpressionExpected, 2},
        {"1 not 2", e::WrongArity, 8},
        {"and 1", e::WrongArity, 6},
        {"1 * * 2", e::WrongArity, 8},
        {"GetVar('a'", e::ExpressionExpected, 11},
        {"caf\xe9", e::OperatorExpected, 4},
    };
    for (const ErrorCase& c : cases) {
        try {
            // The fourth argument is passed to plug-in functions as user data. The fifth turns
            // operand expansion on.
            evaluator.Evaluate(Db(), 0, c.expression, 0, true);
            // Reached only when no error is raised, which each case here must do.
            ADD_FAILURE() << c.expression;
        } catch (const TnvEvaluatorError& error) {
            EXPECT_EQ(error.Text(), c.text) << c.expression;
            EXPECT_EQ(error.Position(), c.position) << c.expression;
        }
    }
}

// After an operator the scanner expects an operand; a `,` or `)` there ends an empty operand, whether the
// operator is prefix or binary, symbolic or a word, spaced or not, inside an argument list or outside.
TEST_F(Evaluator, AnOperatorFollowedByACommaOrParenthesisExpectsAnExpression) {
    const struct {
        const char* expression;
        int position;
    } cases[] = {
        {"1 =,2", 4},
        {"1 = ,2", 5},
        {"1 =)", 4},
        {"1 = )", 5},
        {"1 and,2", 6},
        {"1 and )", 7},
        {"-,2", 2},
        {"- ,2", 3},
        {"-)", 2},
        {"not,1", 4},
        {"not )", 5},
        {"(1 +)", 5},
        {"(- )", 4},
        {"Length(1 +,2)", 11},
        {"Length(1 + ,2)", 12},
        {"Length(1 +)", 11},
        {"Length(-,1)", 9},
        {"Length(not)", 11},
        {"Iif(1, 2 *, 3)", 11},
        {"Iif(x+% in,S", 11},
        {"1 + 2 in,S", 9},
    };
    // Every case must raise ExpressionExpected. The position is where the empty operand ends, at
    // the ',' or ')'.
    for (const auto& c : cases) {
        try {
            evaluator.Evaluate(Db(), 0, c.expression, 0, true);
            ADD_FAILURE() << c.expression;
        } catch (const TnvEvaluatorError& error) {
            EXPECT_EQ(error.Text(), evaluator_errors::ExpressionExpected) << c.expression;
            EXPECT_EQ(error.Position(), c.position) << c.expression;
        }
    }
}

// Only the listed characters form operators: a comma or a point next to one is no part of it.
TEST_F(Evaluator, CommaAndPointAreNoOperatorCharacters) {
    // '.5' after '&' is an operand of its own, so the result is the text 'x.5'.
    EXPECT_EQ(Eval("'x' & .5"), "x.5");
    // '1' & '.5' joins into '1.5', which is 3 characters long.
    EXPECT_EQ(Eval("Length(1 &.5)"), "3");
    try {
        // Without an operator between them, '.5' is a second operand, reported at its position, 3.
        Eval("1 .5");
        ADD_FAILURE();
    } catch (const TnvEvaluatorError& error) {
        EXPECT_EQ(error.Text(), evaluator_errors::OperatorExpected);
        EXPECT_EQ(error.Position(), 3);
    }
}

TEST_F(Evaluator, ArithmeticErrorsAreReportedNotCrashed) {
    // Division by zero and overflow to infinity must raise, not give inf or nan.
    for (const char* expression : {"1 / 0", "-1 / 0", "0 / 0", "1e308 * 10", "-1e308 - 1e308"}) {
        EXPECT_THROW(evaluator.Evaluate(Db(), 0, expression, 0, true), std::runtime_error) << expression;
    }
    // 1e400 reads as 0, so adding 1 gives 1.
    EXPECT_EQ(Eval("1e400 + 1"), "1") << "a number beyond the range reads as 0";
}

TEST_F(Evaluator, EvaluateExpressionShowsTheBoxAndAbortsSilently) {
    SetVar("A", "before");
    // The box text places the position at 16, where 'Lengthx' starts in the expression.
    EXPECT_THROW(EvaluateExpression(Db(), 0, "A := 'after' & Lengthx(1)"), TtwSilentAbort);
    // boxes is the fixture's record of caption and text pairs.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Expression evaluation error");
    EXPECT_EQ(boxes[0].second,
              "Unknown function.\r\n\r\nExpression: A := 'after' & Lengthx(1)\r\nPosition: 16");
    EXPECT_THROW(EvaluateExpression(Db(), 0, "A := 'after' + CompareDate('x', 'y')"), TtwSilentAbort);
    // An error that is not a parse error shows its own message, without expression or position.
    EXPECT_EQ(boxes[1].second, "'x' is not a valid date and time");
    // An empty or blank condition counts as false. '10' is nonzero and counts as true.
    EXPECT_FALSE(EvaluateCondition(Db(), 0, ""));
    EXPECT_FALSE(EvaluateCondition(Db(), 0, "   "));
    EXPECT_TRUE(EvaluateCondition(Db(), 0, "10"));
    EXPECT_EQ(EvaluateExpression(nullptr, 0, "B := 1"), "1") << "no database means the main database";
    EXPECT_EQ(Var("B"), "1");
}

TEST_F(Evaluator, EveryArgumentAndOperandIsEvaluatedLeftToRight) {
    // Iif evaluates both branches: it returns 'x', but the second SetVar runs last and leaves 'y'.
    EXPECT_EQ(Eval("Iif(1, SetVar('A','x'), SetVar('A','y'))"), "x");
    EXPECT_EQ(Var("A"), "y");
    // 'or' does not short-circuit, so SetVar('B', 2) still runs.
    EXPECT_EQ(Eval("SetVar('B', 1) or SetVar('B', 2)"), "1");
    EXPECT_EQ(Var("B"), "2");
}

TEST_F(Evaluator, BuiltinFunctions) {
    SetVar("L", "");
    SetVar("V", "a,B");
    // A non-numeric start still gives 'ab' from the front. ReplaceStr works left to right without
    // overlap: 'aaa' gives 'ba'. CompareVersion compares parts as numbers, so 2 < 10. Round takes
    // ties to the even number: 2.5 gives 2, 3.5 gives 4. Include matches case-insensitively, so
    // 'b' is not added beside 'B'. ParseText with 1 drops unknown references.
    const Case cases[] = {
        {"SubStr('abcdef', 2, 3)", "bcd"},
        {"SubStr('abcdef', 'x', 'y')", ""},
        {"SubStr('abcdef', 'x', 2)", "ab"},
        {"FindSubStr('abcabc', 'C', 4)", "6"},
        {"ReplaceStr('aaa', 'aa', 'b', 0)", "ba"},
        {"CompareText('abc', 'ABD')", "-1"},
        {"CompareText('b', 'A')", "1"},
        {"CompareText('x', 'X')", "0"},
        {"Length('')", "0"},
        {"CompareVersion('1.2', '1.10')", "-1"},
        {"CompareVersion('2', '1.9.9.9')", "1"},
        {"CompareDate('1/2/2004', '1/1/2004 23:00')", "1"},
        {"Round('2.5')", "2"},
        {"Round(3.5)", "4"},
        {"Round('abc')", "0"},
        {"Iif(0, 'a', 'b')", "b"},
        {"GetListCount('')", "0"},
        {"AddListStr('L', 'x')", ""},
        {"GetVar('L') = 'x' & Iif(1, '\r\n', '')", "1"},
        {"Include('V', 'b')", ""},
        {"GetVar('V')", "a,B"},
        {"Include('V', 'c')", ""},
        {"GetVar('V')", "a,B,c"},
        {"ParseText('%Nope%/%V%', 0)", "%Nope%/a,B,c"},
        {"ParseText('%Nope%/%V%', 1)", "/a,B,c"},
        {"SetVar('W', 'v') & GetVar('W')", "vv"},
    };
    // The cases share L, V and W and depend on running in order.
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(Evaluator, ListFunctionsRebuildTheList) {
    // Only CRLF separates items, so the lone \n stays inside and item 1 reads 'xb' once the list
    // is rebuilt.
    SetVar("L", "a\r\nx\nb");
    EXPECT_EQ(Eval("GetListCount(%L%)"), "2");
    EXPECT_EQ(Eval("GetListStr(%L%, 1)"), "xb");
    EXPECT_EQ(Eval("GetListStr(%L%, 2)"), "");
    // The third argument 1 ignores case and finds 'a' at index 0. With 0 the search is
    // case-sensitive and gives -1.
    EXPECT_EQ(Eval("FindListStr(%L%, 'A', 1)"), "0");
    EXPECT_EQ(Eval("FindListStr(%L%, 'A', 0)"), "-1");
    Eval("InsertListStr('L', 2, 'z')");
    EXPECT_EQ(Var("L"), "a\r\nxb\r\n") << "inserting at the count only normalises the line breaks";
    Eval("InsertListStr('L', 0, 'first')");
    Eval("SetListStr('L', 2, 'last')");
    EXPECT_EQ(Var("L"), "first\r\na\r\nlast\r\n");
    Eval("DeleteListStr('L', 1)");
    // Deleting an index past the end leaves the list unchanged.
    Eval("DeleteListStr('L', 7)");
    EXPECT_EQ(Var("L"), "first\r\nlast\r\n");
    SetVar("E", "a,b,,c");
    // Exclude ignores case, and the empty item goes too, leaving 'a,c'.
    Eval("Exclude('E', 'B')");
    EXPECT_EQ(Var("E"), "a,c");
}

TEST_F(Evaluator, FunctionsOfLaterSubsystemsHaveTheirEntriesInOrder) {
    const TnvFunctionList& functions = evaluator.Functions();
    // The built-ins take IDs 0 to 67, so plug-in functions start at 68.
    ASSERT_EQ(functions.Count(), 68u);
    EXPECT_EQ(functions[0].Name, "SendMessage");
    EXPECT_EQ(functions[67].Name, "Round");
    // Overloads with different parameter counts get consecutive IDs.
    EXPECT_EQ(evaluator.FindFunction("NETFrameworkInstalled", 0)->ID + 1,
              evaluator.FindFunction("NETFrameworkInstalled", 1)->ID);
    // -1 marks a variable count, so a lookup with 7 arguments still finds it.
    EXPECT_EQ(evaluator.FindFunction("callDLL", 7)->ParamCount, -1);
    EXPECT_EQ(evaluator.FindFunction("FileExists", 1)->ID, 34);
    // With no handler installed, calling the entry raises.
    EXPECT_THROW(Eval("FileExists('C:\\x')"), std::runtime_error);
    // A name paired with a count it has no entry for is a programming error.
    EXPECT_THROW(evaluator.SetBuiltinHandler("FileExists", 2, {}), std::logic_error);
}

TEST_F(Evaluator, BoxesAreShownOnTheMachine) {
    test::TempMachine machine;
    const std::string answers = machine.Folder() + "/answers.txt";
    // Maps box texts to answers. 'Ask*' covers any text that starts with 'Ask'.
    test::WriteHostFile(answers, "Text=Yes\nAsk*=No\n");
    setenv("TARNWICK_ANSWERS", answers.c_str(), 1);
    // The third argument picks the icon and the fourth the buttons, as the expected table below
    // shows. Yes returns 1 and No returns 0.
    EXPECT_EQ(Eval("MessageBox('T', 'Text', 1, 1)"), "1");
    EXPECT_EQ(Eval("MessageBox('T', 'Ask me', 2, 1)"), "0");
    EXPECT_EQ(Eval("MessageBox('T', 'Note', 0, 0)"), "1");
    // 'Sure?' matches no answer line, and its box returns 0.
    EXPECT_EQ(Eval("MessageBox('T', 'Sure?', 9, 2)"), "0");
    // Sends the error box to the machine too, so it is the fifth transcript entry.
    SetErrorBoxSink(nullptr);
    EXPECT_THROW(EvaluateExpression(Db(), 0, "1 +"), TtwSilentAbort);
    // Removed before reading the transcript, so later tests do not get scripted answers.
    unsetenv("TARNWICK_ANSWERS");
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 5u);
    const struct {
        const char* icon;
        const char* buttons;
    } expected[] = {{"question", "Yes/No"},
                    {"warning", "Yes/No"},
                    {"information", "OK"},
                    {"", "OK/Cancel"},
                    {"error", "OK"}};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].icon, expected[i].icon) << i;
        EXPECT_EQ(boxes[i].buttons, expected[i].buttons) << i;
    }
    EXPECT_EQ(boxes[4].caption, "Expression evaluation error");
    EXPECT_EQ(boxes[4].text, "Expression expected.\r\n\r\nExpression: 1 +\r\nPosition: 4");
}

// Records announcements and reports the call details as its result, so the test can see what the
// evaluator passed.
class RecordingMessenger : public TtwPluginMessenger {
public:
    void FunctionRegistered(const std::string& name, int32_t paramCount) override {
        announced.push_back(name + "/" + std::to_string(paramCount));
    }
    bool CalcFunction(void* plugin, int32_t functionID, const std::string& name,
                      const TnvArguments& arguments, int32_t userData, std::string& result) override {
        result = std::to_string(functionID) + ":" + name + ":" + std::to_string(arguments.size()) + ":" +
                 std::to_string(userData) + ":" + static_cast<const char*>(plugin);
        for (const std::string& argument : arguments) result += ":" + argument;
        // A false answer makes the evaluator return an empty result.
        return answer;
    }
    std::vector<std::string> announced;
    bool answer = true;
};

TEST_F(Evaluator, PluginFunctionsAreRegisteredOnceAndCalledThroughTheMessenger) {
    RecordingMessenger messenger;
    evaluator.SetMessenger(&messenger);
    static char plugin[] = "P";
    // Plug-in IDs follow the 68 built-ins.
    int id = evaluator.RegisterPluginFunction(plugin, "Twice", 2);
    EXPECT_EQ(id, 68);
    // A name that already exists, in any case, and whether plug-in or built-in, is refused with 0.
    EXPECT_EQ(evaluator.RegisterPluginFunction(plugin, "twice", 2), 0);
    EXPECT_EQ(evaluator.RegisterPluginFunction(plugin, "Length", -1), 0);
    EXPECT_EQ(evaluator.RegisterPluginFunction(plugin, "Any", -1), 69);
    EXPECT_EQ(evaluator.Evaluate(Db(), 0, "Twice('a', 1 + 1)", 42, true), "68:Twice:2:42:P:a:2");
    // A function with a variable count can be called without parentheses, which 'Length' cannot.
    EXPECT_EQ(Eval("Any"), "69:Any:0:0:P");
    messenger.answer = false;
    EXPECT_EQ(Eval("Any(1)"), "");
    evaluator.AnnounceFunctions();
    // 68 built-ins plus the two registered plug-in functions.
    ASSERT_EQ(messenger.announced.size(), 70u);
    EXPECT_EQ(messenger.announced[0], "SendMessage/5");
    EXPECT_EQ(messenger.announced[6], "CreateParams/-1");
    EXPECT_EQ(messenger.announced[69], "Any/-1");
}

TEST_F(Evaluator, HostileInputsEndCleanly) {
    // 100,000 nested parentheses must be parsed without running out of stack.
    std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(Eval(deep), "1");
    std::string args = "CreateParams(1";
    for (int i = 0; i < 100000; ++i) args += ",1";
    EXPECT_NE(Eval(args + ")"), "");
    // The value refers to itself. Expansion stops and returns a marker text instead of looping.
    SetVar("Self", "%Self%x");
    std::string expanded = Eval("%Self%");
    EXPECT_EQ(expanded.find("***** Infinite reference in the string"), 0u);
    // Results are printed with 15 significant digits.
    EXPECT_EQ(Eval("1.7976931348623157e308 + 0"), "1.79769313486232E308");
    EXPECT_EQ(Eval("'4.9e-324' * 1"), "4.94065645841247E-324");
}

} // namespace
} // namespace tw::script
