// The features, vars and lang commands as an author runs them, bad arguments included.
#include <gtest/gtest.h>

#include "MachineToolTest.h"

namespace tw::test {
namespace {

// The components weigh 100, 20 and 3. App owns core and has the children Docs and Extra, and Extra
// lists core again. Tools owns nothing and depends on Docs. Typical is the default type and picks
// App, while Minimal picks Tools. The English Hi refers to Strings.21 in brackets, and %AppName%
// is filled from the variable.
const char* kProject = R"(<tw2project>
  <variables>
    <var name="AppName" value="Demo"/>
    <var name="AppID" value="Demo"/>
  </variables>
  <components>
    <component id="core" size="100"/>
    <component id="docs" size="20"/>
    <component id="extra" size="3"/>
  </components>
  <features>
    <feature id="App">
      <components><component id="core"/></components>
      <features>
        <feature id="Docs"><components><component id="docs"/></components></feature>
        <feature id="Extra"><components><component id="extra"/><component id="core"/></components></feature>
      </features>
    </feature>
    <feature id="Tools">
      <depends><feature id="Docs"/></depends>
    </feature>
  </features>
  <installtypes>
    <installtype id="Typical" default="1"><features><feature id="App"/></features></installtype>
    <installtype id="Minimal"><features><feature id="Tools"/></features></installtype>
  </installtypes>
  <languages>
    <language id="en" lngid="ENU"><param name="Strings.21" value="Setup of %AppName%"/><param name="Hi" value="[Strings.21]!"/></language>
    <language id="de" lngid="DEU"><param name="Strings.21" value="Installation von %AppName%"/></language>
  </languages>
</tw2project>
)";

class SelectionCommandsTest : public MachineToolTest {
protected:
    // The project is written on the host, outside the machine's drives.
    void SetUp() override {
        MachineToolTest::SetUp();
        project_ = folder_ + "/project.xml";
        WriteHostFile(project_, kProject);
    }

    std::string project_;
};

TEST_F(SelectionCommandsTest, FeaturesPrintsTheTreeAndTheSize) {
    ToolResult initial = Run({"features", "--project", project_});
    EXPECT_EQ(initial.exitCode, 0) << initial.err;
    // Typical turns App on with both children. The size is 123 = 100 + 20 + 3, so core is counted
    // once although App and Extra both list it.
    EXPECT_EQ(initial.out, "App on\n  Docs on\n  Extra on\nTools off\nsize: 123 KB\n");

    // Minimal selects Tools, whose dependency turns Docs on. Extra=0 then makes App partial. The
    // size is 120: core 100 plus docs 20, because Tools owns nothing.
    ToolResult set = Run({"features", "--project", project_, "--type", "Minimal", "--set", "Extra=0"});
    EXPECT_EQ(set.out, "App partial\n  Docs on\n  Extra off\nTools on\nsize: 120 KB\n");

    ToolResult traced = Run({"features", "--project", project_, "--set", "Docs=0", "--trace"});
    // Turning Docs off leaves 103 = 100 + 3. In the messages sent, the state 1 goes with on, 0
    // with off and 2 with partial.
    EXPECT_EQ(traced.out, "initial selection\n"
                          "  changed: App on\n  changed: Docs on\n  changed: Extra on\n"
                          "  sent: EV_FEATURESTATECHANGED App 1\n  sent: EV_FEATURESTATECHANGED Docs 1\n"
                          "  sent: EV_FEATURESTATECHANGED Extra 1\n  sent: EV_INSTALLTYPECHANGED Typical\n"
                          "set Docs=0 (answer 0)\n"
                          "  changed: App partial\n  changed: Docs off\n"
                          "  sent: EV_FEATURESTATECHANGED Docs 0\n  sent: EV_FEATURESTATECHANGED App 2\n"
                          "App partial\n  Docs off\n  Extra on\nTools off\nsize: 103 KB\n");
}

TEST_F(SelectionCommandsTest, VarsComputesThemOnTheMachine) {
    // The words after -- form the setup's command line. "two words" is quoted again in ParamStr,
    // and /s gives SilentMode=1.
    ToolResult vars = Run({"vars", "--project", project_, "--", "/s", "two words"});
    ASSERT_EQ(vars.exitCode, 0) << vars.err;
    // find returning 0 means the output begins with these three lines.
    EXPECT_EQ(vars.out.find("BootDrive=C:\nWindows=C:\\WINDOWS\nSystem=C:\\WINDOWS\\system32\n"), 0u);
    // Without --exe, SourcePath is C:\Setup.
    for (const char* line : {"\nSourcePath=C:\\Setup\n", "\nParamStr=/s \"two words\"\n", "\nSilentMode=1\n",
                             "\nAppInstalled=0\n", "\nUninstallPath=C:\\WINDOWS\n", "\nUserLangID=ENU\n"})
        EXPECT_NE(vars.out.find(line), std::string::npos) << line;

    ToolResult elsewhere = Run({"vars", "--project", project_, "--exe", "D:\\x\\setup.exe"});
    // --exe sets SourcePath to the folder that holds the given program.
    EXPECT_NE(elsewhere.out.find("\nSourcePath=D:\\x\n"), std::string::npos);
}

// The switches -var:NAME=VALUE apply before anything is computed, as in a setup: on a machine where only
// Beta is installed, the AppID given there shows Beta's installed state, and the AppVersion and SilentMode
// given there decide the mode.
TEST_F(SelectionCommandsTest, VarsAppliesTheVariableSwitchesFirst) {
    const std::string beta = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Beta";
    // The test registers Beta as installed, with version 3.0 and location C:\Beta.
    ASSERT_EQ(Run({"reg", "set", beta, "DisplayVersion", "sz", "3.0"}).exitCode, 0);
    ASSERT_EQ(Run({"reg", "set", beta, "InstallLocation", "sz", "C:\\Beta"}).exitCode, 0);
    // The cases run from no switches (not installed, default InstallPath C:\WINDOWS), to
    // AppID=Beta (installed, InstallPath taken from the location), to a matching AppVersion with
    // -r and SilentMode=2, which shows mode 2.
    const struct {
        std::vector<std::string> switches;
        std::vector<std::string> lines;
    } cases[] = {
        {{}, {"AppInstalled=0", "InstalledAppVersion=", "InstallPath=C:\\WINDOWS", "InstallMode=0"}},
        {{"-var:AppID=Beta"},
         {"AppID=Beta", "AppInstalled=1", "InstalledAppVersion=3.0", "InstalledAppPath=C:\\Beta",
          "InstallPath=C:\\Beta", "InstallMode=0", "SilentMode=0"}},
        {{"-var:AppID=Beta", "/var:AppVersion=3.0", "-var:SilentMode=2", "-r"},
         {"AppVersion=3.0", "InstallMode=2", "MaintenanceMode=2", "SilentMode=2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"vars", "--project", project_, "--"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        ToolResult vars = Run(arguments);
        ASSERT_EQ(vars.exitCode, 0) << vars.err;
        // Putting "\n" before the output lets the first line match the same pattern as the rest.
        // Whole lines are compared, so a mere prefix cannot pass.
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + vars.out).find("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                                     << vars.out;
        if (!c.switches.empty()) {
            // Whenever an override is given, AppID=Beta is the very first line.
            EXPECT_EQ(vars.out.find("AppID=Beta\n"), 0u) << "the overrides come first";
        }
    }
}

TEST_F(SelectionCommandsTest, VarsTakesFileArgumentsByTheSharedRule) {
    // A host path inside a drive folder names that file on the machine; the project may lie on the machine.
    WriteHostFile(machine_ + "/drive_c/Media/project.xml", kProject);
    // A host path inside drive_c is mapped to the machine, so SourcePath becomes C:\Media\Disk1.
    ToolResult vars = Run({"vars", "--project", "C:\\Media\\project.xml", "--exe",
                           machine_ + "/drive_c/Media/Disk1/setup.exe"});
    ASSERT_EQ(vars.exitCode, 0) << vars.err;
    EXPECT_NE(vars.out.find("\nSourcePath=C:\\Media\\Disk1\n"), std::string::npos) << vars.out;
}

TEST_F(SelectionCommandsTest, LangResolvesInTheChosenLanguage) {
    ToolResult english = Run({"lang", "--project", project_, "Strings.21", "Hi"});
    EXPECT_EQ(english.exitCode, 0) << english.err;
    // The default table is ENU. Hi resolves its bracketed Strings.21 and then adds the "!".
    EXPECT_EQ(english.out, "Setup of Demo\nSetup of Demo!\n");
    // "deu" in lower case still selects the table whose lngid is DEU.
    ToolResult german = Run({"lang", "--project", project_, "--language", "deu", "Strings.21"});
    EXPECT_EQ(german.out, "Installation von Demo\n");
}

struct BadCase {
    std::vector<std::string> arguments;
    const char* message;
};

TEST_F(SelectionCommandsTest, BadArgumentsGiveAReasonAndExitCodeOne) {
    // The features element is never closed, so the project cannot be parsed.
    WriteHostFile(folder_ + "/broken.xml", "<tw2project><features></tw2project>");
    // These cover a missing --project, a file that is missing or broken, an unknown type, a --set
    // value other than 0 or 1, an unknown feature, an --exe outside every drive, an unknown
    // language, a string missing from the ENU table, and lang without any names.
    const BadCase cases[] = {
        {{"features"}, "--project FILE is required"},
        {{"features", "--project", folder_ + "/missing.xml"}, "missing.xml"},
        {{"features", "--project", folder_ + "/broken.xml"}, "broken.xml"},
        {{"features", "--project", project_, "--type", "Nothing"}, "--type Nothing"},
        {{"features", "--project", project_, "--set", "App=2"}, "--set expects ID=0 or ID=1"},
        {{"features", "--project", project_, "--set", "Nothing=1"}, "--set Nothing"},
        {{"vars", "--project", project_, "--exe", folder_ + "/setup.exe"},
         "setup.exe: it lies on no drive of the machine"},
        {{"vars", "--project", "C:\\none.xml"}, "none.xml"},
        {{"lang", "--project", project_, "--language", "XYZ", "Hi"}, "--language XYZ"},
        {{"lang", "--project", project_, "Missing"}, "Missing: not in the ENU table"},
        {{"lang", "--project", project_}, "at least one string NAME"},
    };
    for (const auto& c : cases) {
        ToolResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
} // namespace tw::test
