// The toolbox commands items apply, items rollback and log show, run as a user runs them.
#include <gtest/gtest.h>

#include "support/TempMachine.h"
#include "tools/ToolRunner.h"

namespace tw::test {
namespace {

// Project data for every command test: two components whose items cover registry, INI and shortcut
// kinds. Uninstall takes its value from the Logged variable, which the first test sets to 1 before
// reading install.log. The third reg key is %BadKey%, so each run must bind BadKey with --var.
constexpr const char* kProject = R"(<tw2project>
 <variables>
  <var name="InstallPath" value="C:\Program Files\Demo"/>
  <var name="Uninstall" value="%Logged%"/>
  <var name="AppID" value="Demo"/>
  <var name="DemoHome" value="%InstallPath%" type="envvar"/>
 </variables>
 <components>
  <component id="core">
   <registry>
    <reg key="HKLM\Software\Demo\Sub" param="Name" value="Demo app"/>
    <reg key="HKLM\Software\Demo" param="Count" value="42" type="int"/>
    <reg key="%BadKey%" param="Name" value="x"/>
   </registry>
   <inifiles>
    <ini file="%InstallPath%\conf\demo.ini" section="Main" param="Path" value="%InstallPath%"/>
   </inifiles>
   <shortcuts>
    <shortcut name="C:\Documents and Settings\User\Desktop\Demo" cmdline="%InstallPath%\demo.exe"/>
   </shortcuts>
  </component>
  <component id="extra">
   <registry><reg key="HKCU\Software\Demo" param="Extra" value="1"/></registry>
  </component>
 </components>
</tw2project>
)";

// Each test gets a fresh host folder holding project.xml and a TempMachine, and every command runs
// against that machine through Run.
class ItemCommandsTest : public ::testing::Test {
protected:
    // The project is written before any test body runs, and the destructor removes the folder, so
    // no file carries over between tests.
    ItemCommandsTest() : folder_(MakeTempFolder()) { WriteHostFile(Path("project.xml"), kProject); }
    ~ItemCommandsTest() override { RemoveTree(folder_); }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    ToolResult Run(std::vector<std::string> arguments) {
        // Prepending --machine keeps the arguments a test passes unchanged while pointing every
        // command at this test's TempMachine.
        arguments.insert(arguments.begin(), {"--machine", machine_.Folder()});
        return RunTarnwick(arguments);
    }
    // Apply binds BadKey to HKLM\Software\Demo so the %BadKey% item resolves. Extra arguments go
    // after it, and the failing-item test relies on a later --var BadKey taking effect.
    ToolResult Apply(std::vector<std::string> extra) {
        std::vector<std::string> arguments{
            "items", "apply",         "--project", Path("project.xml"),
            "--log", Path("log.xml"), "--var",     "BadKey=HKLM\\Software\\Demo"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return Run(arguments);
    }
    // Only the command's standard output is kept; comparing two snapshots tells whether the
    // machine changed.
    std::string Snapshot() { return Run({"machine", "snapshot"}).out; }

    TempMachine machine_;
    std::string folder_;
};

TEST_F(ItemCommandsTest, AppliedItemsRollBackToTheSameMachine) {
    const std::string before = Snapshot();
    ToolResult applied = Apply({"--var", "Logged=1"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    // The 15 matches the entries log show lists below: 4 for the installation, 9 for core and 2
    // for extra.
    EXPECT_EQ(applied.out, "15 actions recorded in " + Path("log.xml") + "\n");
    EXPECT_NE(Snapshot(), before);

    // The installation log lands under InstallPath. Its third AddReg entry,
    // HKLM\Software\Demo\'Name', is the %BadKey% item resolved through the --var binding.
    ToolResult shown = Run({"log", "show", "C:\\Program Files\\Demo\\install.log"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out,
              "(installation)\n"
              "  Strings\n    AppID=Demo\n    AdminRights\n"
              "  CreateDirs\n    C:\\Program Files\\Demo\n"
              "  EnvVars\n    DemoHome=0,,'C:\\Program Files\\Demo',''\n"
              "component core\n"
              "  CreateKeys\n    HKLM\\Software\\Demo\n    HKLM\\Software\\Demo\\Sub\n"
              "  AddReg\n    HKLM\\Software\\Demo\\Sub\\'Name'\n    HKLM\\Software\\Demo\\'Count'\n"
              "    HKLM\\Software\\Demo\\'Name'\n"
              "  CreateDirs\n    C:\\Program Files\\Demo\\conf\n"
              "  CopyFiles\n    C:\\Program Files\\Demo\\conf\\demo.ini\n"
              "  AddIni\n    'C:\\Program Files\\Demo\\conf\\demo.ini','Main','Path'\n"
              "  Shortcuts\n    C:\\Documents and Settings\\User\\Desktop\\Demo.lnk\n"
              "component extra\n"
              "  CreateKeys\n    HKCU\\Software\\Demo\n"
              "  AddReg\n    HKCU\\Software\\Demo\\'Extra'\n");

    // Rolling back from log.xml alone must return the machine to the exact snapshot taken before
    // apply.
    ToolResult rolledBack = Run({"items", "rollback", Path("log.xml")});
    ASSERT_EQ(rolledBack.exitCode, 0) << rolledBack.err;
    EXPECT_EQ(rolledBack.out, "15 actions rolled back\n");
    EXPECT_EQ(Snapshot(), before);
}

// "EXTRA" still selects component extra, so component ids match regardless of case. With no --log,
// the action XML is printed to standard output.
TEST_F(ItemCommandsTest, OneComponentAloneAndTheLogOnStandardOutput) {
    ToolResult applied = Run({"items", "apply", "--project", Path("project.xml"), "--component", "EXTRA"});
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    EXPECT_NE(applied.out.find("<reg cmpid=\"extra\" key=\"HKCU\\Software\\Demo\" param=\"Extra\"/>"),
              std::string::npos)
        << applied.out;
    // No "core" anywhere in the output shows that none of core's items were applied or logged.
    EXPECT_EQ(applied.out.find("core"), std::string::npos);
}

// The escaping key makes apply exit with 1, yet log.xml still holds what was done before the
// failure. Rolling it back restores the snapshot.
TEST_F(ItemCommandsTest, AFailedItemLeavesALogThatRollsBackWhatWasDone) {
    const std::string before = Snapshot();
    ToolResult applied = Apply({"--var", "BadKey=HKLM\\Software\\..\\..\\Escape"});
    EXPECT_EQ(applied.exitCode, 1);
    EXPECT_NE(applied.err.find("the items failed"), std::string::npos) << applied.err;
    ToolResult rolledBack = Run({"items", "rollback", Path("log.xml")});
    ASSERT_EQ(rolledBack.exitCode, 0) << rolledBack.err;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ItemCommandsTest, BadInputGetsAClearMessage) {
    // The XML breaks off inside an attribute; for this file the test checks only that the error
    // starts with the file's path.
    WriteHostFile(Path("damaged.xml"), "<installactions><reg key='HKLM\\x' param=</installactions>");
    WriteHostFile(Path("other.xml"), "<tw2project/>");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"items", "rollback", Path("damaged.xml")}, Path("damaged.xml") + ": "},
        {{"items", "rollback", Path("other.xml")},
         "the root element is \"tw2project\", not \"installactions\""},
        {{"items", "rollback", Path("missing.xml")}, "cannot open " + Path("missing.xml")},
        {{"items", "rollback", "C:\\missing.xml"}, "cannot open C:\\missing.xml"},
        {{"items", "apply", "--project", Path("missing.xml")}, "cannot open " + Path("missing.xml")},
        {{"items", "apply", "--project", Path("project.xml"), "--component", "none"}, "no component 'none'"},
        {{"log", "show", Path("missing.log")}, "cannot open " + Path("missing.log")},
        {{"items", "rollback"}, "expects one FILE.xml"},
    };
    for (const Case& c : cases) {
        // The last argument tells which case failed; for the final case it is "rollback", since no
        // file is given.
        SCOPED_TRACE(c.arguments.back());
        ToolResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace tw::test
