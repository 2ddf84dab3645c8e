// `tarnwick eval`, `tarnwick expand` and `tarnwick actions` as an author runs them.
#include <gtest/gtest.h>

#include "TestPaths.h"
#include "platform/Mutex.h"
#include "support/TempMachine.h"
#include "tools/ToolRunner.h"

namespace tw::test {
namespace {

// Each test gets its own temporary folder for the files it writes; teardown removes the folder
// with everything in it.
class ScriptCommands : public ::testing::Test {
protected:
    ScriptCommands() : folder(MakeTempFolder()) {}
    ~ScriptCommands() override { RemoveTree(folder); }
    // Returns the full path, ready to pass to the tool as an argument.
    std::string Write(const std::string& name, const std::string& content) {
        std::string path = folder + "/" + name;
        WriteHostFile(path, content);
        return path;
    }
    std::string folder;
};

TEST_F(ScriptCommands, EvalPrintsTheResultOrTheError) {
    // --var splits at the first equals sign, so B is "x=y". %A% * 2 gives 10, and & joins the two
    // without a separator.
    ToolResult result = RunTarnwick({"eval", "--var", "A=5", "--var", "B=x=y", "%A% * 2 & %B%"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "10x=y\n");
    // A parse error exits with 1 and prints nothing on stdout. The message uses CR LF inside, and
    // the tool ends it with LF. Position 4 is one past the three characters of "1 +".
    result = RunTarnwick({"eval", "1 +"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Expression expected.\r\n\r\nExpression: 1 +\r\nPosition: 4\n");
    result = RunTarnwick({"eval", "Iif(x+% in,S"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Expression expected.\r\n\r\nExpression: Iif(x+% in,S\r\nPosition: 11\n");
    // A --var without an equals sign is rejected, and the usage text names the NAME=VALUE form.
    result = RunTarnwick({"eval", "--var", "novalue", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("NAME=VALUE"), std::string::npos);
}

TEST_F(ScriptCommands, ProjectVariablesAndExpansion) {
    // Full carries calc_expression, so #1+1# is computed to 2 after %AppName% is expanded. Off has
    // condition 0, so GetVar('Off') is empty. That gives "Demo 2/".
    std::string project =
        Write("p.xml", "<tw2project><variables><var name=\"AppName\" value=\"Demo\"/>"
                       "<var name=\"Full\" value=\"%AppName% #1+1#\" flags=\"calc_expression\"/>"
                       "<var name=\"Off\" value=\"hidden\" condition=\"0\"/>"
                       "</variables></tw2project>");
    ToolResult result = RunTarnwick({"eval", "--project", project, "%Full% & '/' & GetVar('Off')"});
    EXPECT_EQ(result.out, "Demo 2/\n") << result.err;
    // The command-line AppName overrides the project's value and Full is derived from it. A %
    // followed by no name stays as written, as in "100%".
    result = RunTarnwick({"expand", "--project", project, "--var", "AppName=Other", "[Title] %Full% 100%"});
    EXPECT_EQ(result.out, "[Title] Other 2 100%\n") << result.err;
    // Any root element other than tw2project is refused, and the error quotes the expected name.
    result = RunTarnwick({"eval", "--project", Write("bad.xml", "<languages/>"), "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("not \"tw2project\""), std::string::npos) << result.err;
}

TEST_F(ScriptCommands, ActionsRunsAScript) {
    std::string script =
        Write("a.xml", "<actions><loop initexpression=\"I := 0\" expression=\"%I% < 5\" "
                       "loopexpression=\"I := %I% + 1\"/><return expression=\"%I%\"/></actions>");
    ToolResult result = RunTarnwick({"actions", script});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "5\n");
    result =
        RunTarnwick({"actions", Write("e.xml", "<actions><action expression=\"Lengthx(1)\"/></actions>")});
    EXPECT_EQ(result.exitCode, 1);
    // rfind with start 0 checks that the error text begins with "Unknown function.".
    EXPECT_EQ(result.err.rfind("Unknown function.", 0), 0u) << result.err;
    // A project document given to actions fails with exit code 1.
    result = RunTarnwick({"actions", Write("r.xml", "<tw2project/>")});
    EXPECT_EQ(result.exitCode, 1);
}

TEST_F(ScriptCommands, EvalAndActionsReachTheMachine) {
    TempMachine machine;
    WriteHostFile(machine.HostPath("lib/calltest.dll"), ReadHostFile(TW_BINARY_DIR "/plugins/calltest.dll"));
    // The mutex is held by the test process, so the separate tool process must see it by name;
    // 'Free' is held by no one, hence "10".
    auto held = platform::CreateMutex("Held by the test");
    // LoadFile names the file in another case and still reads it, so machine paths ignore case.
    // Each case after a write reads what an earlier process left in the machine folder.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SaveFile('C:\\out.txt', 'saved') & FileExists('C:\\out.txt')", "1"},
        {"LoadFile('c:\\OUT.TXT') & FileSize('C:\\out.txt')", "saved5"},
        {"SetRegParam('HKLM\\Software\\Tool', 'V', 7, 1)", "1"},
        {"GetRegParam('HKLM\\Software\\Tool', 'V', '')", "7"},
        {"CallDLL('C:\\lib\\calltest.dll', 'Add', 0, 2, 40, 2, 2)", "42"},
        {"MutexExists('Held by the test') & MutexExists('Free')", "10"},
        {"Execute('C:\\none.exe', '', '', 0, 1)", "-1"},
    };
    for (const auto& [expression, result] : cases) {
        // Each expression runs in a new process that is given the same machine folder, so only
        // state stored there carries from one case to the next.
        ToolResult run = RunTarnwick({"--machine", machine.Folder(), "eval", expression});
        EXPECT_EQ(run.exitCode, 0) << expression << ": " << run.err;
        EXPECT_EQ(run.out, result + "\n") << expression;
    }
    // A fault inside a called library is the evaluation's error; the toolbox ends normally.
    ToolResult crash =
        RunTarnwick({"--machine", machine.Folder(), "eval", "CallDLL('C:\\lib\\calltest.dll', 'Crash', 0)"});
    EXPECT_EQ(crash.exitCode, 1);
    // The message keeps a single CR between its two sentences, and the tool adds the final LF.
    EXPECT_EQ(crash.err, "Exception during CallDLL execution.\rCheck function parameters.\n");
    std::string script =
        Write("call.xml", "<actions><action expression=\"N := 1\"/>"
                          "<action expression=\"CallDLL('C:\\lib\\calltest.dll', 'Swap', 0, 3, 'N', 2, 9)\"/>"
                          "<return expression=\"%N%\"/></actions>");
    // The machine here comes from TARNWICK_MACHINE instead of --machine. Swap is given the name
    // 'N' and 9, and the returned 9 shows the call wrote into the variable.
    ToolResult actions = RunTarnwick({"actions", script}, {{"TARNWICK_MACHINE", machine.Folder()}});
    EXPECT_EQ(actions.exitCode, 0) << actions.err;
    EXPECT_EQ(actions.out, "9\n");
    // Without a machine the functions say what is missing.
    ToolResult none = RunTarnwick({"eval", "FileExists('C:\\out.txt')"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("no machine"), std::string::npos) << none.err;
}

} // namespace
} // namespace tw::test
