// Dynamic calls into the test library on the machine: every argument kind both ways, the result kinds, the
// errors of the built-in, and faults inside the library that end the call but not the process.
#include <gtest/gtest.h>

#include <cfenv>

#include "ScriptFixture.h"
#include "TestPaths.h"
#include "project/TWParams.h"
#include "script/nvCallDLL.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"

namespace tw::script {
namespace {

struct Case {
    const char* expression;
    const char* result;
};

class CallDLL : public test::ScriptFixture {
protected:
    CallDLL() {
        test::WriteHostFile(machine.HostPath("lib/calltest.dll"),
                            test::ReadHostFile(TW_BINARY_DIR "/plugins/calltest.dll"));
    }
    // The message of the error that the evaluation raises; "" when it raises none.
    std::string ErrorOf(const std::string& expression) {
        try {
            Eval(expression);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
    static std::string Call(const std::string& arguments) {
        return "CallDLL('C:\\lib\\calltest.dll', " + arguments + ")";
    }
    test::TempMachine machine;
};

// Each case is the tail of a CallDLL call: function name, result kind, then pairs of argument kind
// and value. Results show 32-bit integer wrapping, since 2147483647 + 1 comes back as -2147483648.
// A non-numeric 'x' and the too-large 99999999999 are both handed over as 0, so that case returns
// 0 + 0. Under argument kind 0, '1' and '10' both come back as 1, while 'true' comes back as 0.
TEST_F(CallDLL, ValuesAndResults) {
    // %Name% is expanded as an operand before the call. 'Length' then counts the 19 characters of
    // C:\lib\calltest.dll.
    SetVar("Name", "C:\\lib\\calltest.dll");
    const Case cases[] = {
        {"'Add', 0, 2, 40, 2, 2", "42"},
        {"'Add4', 0, 2, 1, 2, 2, 2, 3, 2, 4", "10"},
        {"'Digits', 0, 2, 1, 2, 2, 2, 3", "123"},
        {"'Add', 0, 2, -5, 2, 2", "-3"},
        {"'Add', 0, 2, 2147483647, 2, 1", "-2147483648"},
        {"'Add', 0, 2, 'x', 2, 99999999999", "0"},
        {"'Echo', 0, 0, '1'", "1"},
        {"'Echo', 0, 0, '10'", "1"},
        {"'Echo', 0, 0, 'true'", "0"},
        {"'Length', 0, 4, 'hello'", "5"},
        {"'Length', 0, 4, ''", "0"},
        {"'Length', 0, 4, %Name%", "19"},
        {"'Greeting', 1", "hello"},
        {"'Nothing', 1", ""},
    };
    // Call wraps each case with the library path, and the case text is printed when the result
    // differs.
    for (const Case& c : cases) EXPECT_EQ(Eval(Call(c.expression)), c.result) << c.expression;
}

TEST_F(CallDLL, VariablesAreHandedOverAndReadBack) {
    // Each case names its variable 'V'. The loop swaps that for a fresh name, so no case sees a
    // value left behind by another.
    const struct {
        const char* arguments; // V stands for the variable
        const char* before;    // nullptr: the variable does not exist
        const char* result;
        std::string after;
    } cases[] = {
        {"'Swap', 0, 3, 'V', 2, 7", "5", "5", "7"},
        {"'Swap', 0, 3, 'V', 2, -1", "abc", "0", "-1"},
        {"'Swap', 0, 3, 'V', 2, 3", nullptr, "0", "3"},
        {"'Flip', 0, 1, 'V'", "1", "-1", "0"},
        {"'Flip', 0, 1, 'V'", "0", "0", "1"},
        {"'Flip', 0, 1, 'V'", "yes", "0", "1"},
        {"'Flip', 0, 1, 'V'", nullptr, "0", "1"},
        // Type 5: the library gets the value's own length plus the terminator and may write anything there;
        // the variable keeps its length (the stored value is compared: reading it expands it, which ends at
        // a zero).
        {"'Concat', 1, 5, 'V', 2, 11, 4, 'ab', 4, 'cd'", "xxxxxxxxxx", "abcd",
         std::string("abcd\0xxxxx", 10)},
        {"'Fill', 0, 5, 'V', 2, 3, 2, 65", "xxxxxxxxxx", "3", "AAAxxxxxxx"},
        {"'Length', 0, 5, 'V'", "four", "4", "four"},
        {"'Length', 0, 5, 'V'", nullptr, "0", ""},
    };
    // Gives V0, V1, … one per case, in order.
    int next = 0;
    for (const auto& c : cases) {
        const std::string name = "V" + std::to_string(next++);
        // A null before leaves the variable undefined. The assertion after the call shows that the
        // call creates it.
        if (c.before) SetVar(name, c.before);
        std::string arguments = c.arguments;
        // Every case's arguments contain exactly one 'V'. find locates it, and the three
        // characters of the quoted placeholder are replaced.
        arguments.replace(arguments.find("'V'"), 3, "'" + name + "'");
        EXPECT_EQ(Eval(Call(arguments)), c.result) << c.arguments;
        // Reads the stored value directly rather than through Var. This keeps bytes after an
        // embedded zero, as in the 'Concat' case, where the value stays 10 characters long.
        const project::TtwVariable* variable = project::FindVariable(Db(), name);
        ASSERT_NE(variable, nullptr) << c.arguments;
        EXPECT_EQ(variable->Value, c.after) << c.arguments;
    }
}

// If the library stayed loaded, a counter kept inside it would go past 1. Each call returning 1
// shows a fresh load, while the read-back variable still climbs 1, 2, 3.
TEST_F(CallDLL, TheLibraryIsLoadedAfreshForEveryCall) {
    SetVar("Calls", "0");
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(Eval(Call("'CountCalls', 0, 3, 'Calls'")), "1") << call;
        EXPECT_EQ(Var("Calls"), std::to_string(call));
    }
}

TEST_F(CallDLL, LibrariesAreFoundAsTheLoaderFindsThem) {
    // With a copy in the system folder, the bare upper-case name resolves through the loader's own
    // search. The mixed-case full path shows that paths are matched without regard to case.
    ASSERT_TRUE(system::CopyFile("C:\\lib\\calltest.dll", system::GetSystemFolder() + "\\calltest.dll"));
    EXPECT_EQ(Eval("CallDLL('CALLTEST.DLL', 'Add', 0, 2, 1, 2, 2)"), "3");
    EXPECT_EQ(Eval("CallDLL('c:\\LIB\\CallTest.dll', 'Add', 0, 2, 1, 2, 2)"), "3");
}

TEST_F(CallDLL, BadCallsGetTheirMessages) {
    // A file that exists but is not a loadable image has to give the same load error as a missing
    // file.
    test::WriteHostFile(machine.HostPath("lib/text.dll"), "not a library");
    // The none.dll case with result kind 2 reports the load failure, not the bad result kind, so
    // loading is checked first. Kind 2 is valid for arguments but not for results. Argument kinds
    // 6, -1, 'x' and 99999999999 are all refused.
    const Case cases[] = {
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 2)", "Insufficient parameters in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add')", "Insufficient parameters in CallDLL"},
        {"CallDLL", "Insufficient parameters in CallDLL"},
        {"CallDLL('C:\\lib\\none.dll', 'Add', 0)", "Cannot load C:\\lib\\none.dll"},
        {"CallDLL('none.dll', 'Add', 0)", "Cannot load none.dll"},
        {"CallDLL('C:\\lib\\text.dll', 'Add', 0)", "Cannot load C:\\lib\\text.dll"},
        {"CallDLL('C:\\lib', 'Add', 0)", "Cannot load C:\\lib"},
        {"CallDLL('D:\\..\\x.dll', 'Add', 0)", "Cannot load D:\\..\\x.dll"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Subtract', 0)", "Function is not exist"},
        {"CallDLL('C:\\lib\\calltest.dll', '', 0)", "Function is not exist"},
        {"CallDLL('C:\\lib\\none.dll', 'Add', 2)", "Cannot load C:\\lib\\none.dll"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 2)", "Incorrect result type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 'x')", "Incorrect result type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', '')", "Incorrect result type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', -1)", "Incorrect result type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 6, 1)", "Incorrect parameter type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 2, 1, -1, 1)", "Incorrect parameter type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 'x', 1)", "Incorrect parameter type in CallDLL"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 99999999999, 1)", "Incorrect parameter type in CallDLL"},
    };
    // ErrorOf returns "" when nothing is raised, so a call that unexpectedly succeeds fails with
    // an empty message.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.expression), c.result) << c.expression;
}

TEST_F(CallDLL, FaultsInsideTheLibraryEndTheCallNotTheProcess) {
    // The message separates its two sentences with a bare carriage return.
    const std::string exception = "Exception during CallDLL execution.\rCheck function parameters.";
    SetVar("Small", "abcd");
    SetVar("Cell", "5");
    // Division by zero, runaway recursion, writes past a buffer and an integer result read as a
    // text address all have to become the same error.
    const char* faulting[] = {
        "'Crash', 0",
        "'Divide', 0, 2, 1, 2, 0",
        "'Recurse', 0, 2, 0",
        // Writes past the end of a buffer reach the inaccessible page behind it, never other memory.
        "'Concat', 0, 5, 'Small', 2, 100, 4, 'abcdefgh', 4, 'ijkl'",
        "'Concat', 0, 5, 'Small', 2, -1, 4, 'abcdefgh', 4, 'ijkl'",
        "'Fill', 0, 5, 'Small', 2, -1, 2, 65",
        "'Fill', 0, 4, 'text', 2, 100000, 2, 65",
        "'Fill', 0, 3, 'Cell', 2, 5, 2, 65",
        // An integer result read as the address of a text.
        "'Add', 1, 2, 16, 2, 0",
    };
    for (const char* arguments : faulting) {
        EXPECT_EQ(ErrorOf(Call(arguments)), exception) << arguments;
        // Nothing is read back after a failed call.
        EXPECT_EQ(Var("Small"), "abcd") << arguments;
        // Each faulting call runs with the same Small and Cell; had a fault written either back,
        // later iterations would see it too.
        EXPECT_EQ(Var("Cell"), "5") << arguments;
    }
    // A normal call after all the faults shows that the loader and call machinery still work.
    EXPECT_EQ(Eval(Call("'Add', 0, 2, 1, 2, 1")), "2");
}

TEST_F(CallDLL, ALibraryLeavesTheFloatingPointModesAsTheyWere) {
    // The test library switches the rounding mode when this process variable is set. The call
    // itself must still add correctly.
    test::SetProcessVariable("CALLTEST_ROUND_UPWARD", "1");
    EXPECT_EQ(Eval(Call("'Add', 0, 2, 1, 2, 1")), "2");
    // The variable is cleared before the checks, so later loads of the library leave rounding
    // alone.
    test::SetProcessVariable("CALLTEST_ROUND_UPWARD", nullptr);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // A rounding mode left at upward would change the last printed digit of 1/3.
    EXPECT_EQ(Eval("1 / 3"), "0.333333333333333");
}

// Uses the call object directly, without the evaluator. It is given a machine path, so the library
// is written to the root of the temporary machine.
TEST(CallDLLFunction, ConventionsAndAFunctionNotSet) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("calltest.dll"),
                        test::ReadHostFile(TW_BINARY_DIR "/plugins/calltest.dll"));
    // The caller-cleans convention calls a function of that convention.
    const struct {
        TnvCallingConvention convention;
        const char* function;
        uintptr_t result;
    } cases[] = {{ccStdCall, "Digits", 123}, {ccPascal, "Digits", 321}, {ccCdecl, "DigitsCdecl", 123}};
    for (const auto& c : cases) {
        // A fresh object per case, so no earlier SetFunction or AddInt carries over.
        TnvCallDLLFunction call("C:\\calltest.dll");
        // Calling before SetFunction must raise the library-call error type.
        EXPECT_THROW(call.Call(), TnvCallDLLError);
        call.SetFunction(c.function);
        call.Convention = c.convention;
        for (int32_t digit : {1, 2, 3}) call.AddInt(digit);
        // The raw result is register-wide, so only its low 32 bits are compared.
        EXPECT_EQ(uint32_t(call.Call()), c.result) << int(c.convention);
    }
    TnvCallDLLFunction call("C:\\calltest.dll");
    // Checks the text of the error raised for a missing function name.
    try {
        call.Call();
    } catch (const TnvCallDLLError& error) {
        EXPECT_STREQ(error.what(), "Function name is not set");
    }
}

} // namespace
} // namespace tw::script
