// Installation logs altered by hand, on a product whose key records no digest of its log: what an
// uninstallation, and a new installation that clears an earlier one's references, may do with each line.
// Every crafted line is passed over with a warning, and the machine ends as it was before the installation.
#include <gtest/gtest.h>

#include "ProductLifeFixture.h"
#include "platform/MessageBox.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

const std::string kDemoLog = "Program Files/Korvane/Demo/install.log";
const std::string kUserEnvironment = "HKCU\\Environment";

// The log with the lines added at the start of the section, or in a new section at its end.
std::string WithLines(const std::string& log, const std::string& section, const std::string& lines) {
    const std::string header = "[" + section + "]\r\n";
    const std::size_t at = log.find(header);
    if (at == std::string::npos) return log + header + lines + "\r\n";
    return std::string(log).insert(at + header.size(), lines);
}

class CraftedLog : public ProductLife {
protected:
    // Files and values that no line of a log of this product may touch.
    void PlaceVictims() {
        for (const char* file :
             {"victim.txt", "Program Files/Korvane/victim.txt", "Program Files/Korvane/Other/victim.txt",
              "Tools/plain.dll", "Tools/victim.lnk", "Documents and Settings/User/Start Menu/victim.txt"})
            test::WriteHostFile(machine.HostPath(file), "keep");
        test::WriteHostFile(machine.HostPath("Tools/evil.sh"),
                            "#!/bin/sh\necho ran > \"$(dirname \"$0\")/ran.txt\"\n");
        fs::permissions(machine.HostPath("Tools/evil.sh"), fs::perms::owner_exec, fs::perm_options::add);
        system::WriteRegString(kUserEnvironment, "Path", "C:\\Tools;C:\\Bin");
        system::WriteRegString(kUninstallKey + "Other", "DisplayName", "Other");
    }

    // Installs the product as an engine from before the log's digest left it: the log is then taken as it
    // stands.
    void InstallWithoutDigest() {
        const test::ProgramResult installed = Install();
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        AsAnOlderEngineLeftIt("Demo", machine.HostPath(kDemoLog));
    }

    // Uninstalls the product.
    void Uninstall() {
        const test::ProgramResult result = RunRegistered("Demo", "QuietUninstallString");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        WaitUntilGone("Program Files/Korvane/Demo/Uninstall.exe");
    }

    // Whether a box shown since the transcript held `shown` boxes has the text in it.
    static void ExpectShownSince(std::size_t shown, const std::string& part) {
        const auto boxes = platform::ReadMessageBoxTranscript();
        Lines texts;
        for (std::size_t i = shown; i < boxes.size(); ++i) texts.push_back(boxes[i].text);
        EXPECT_TRUE(
            std::any_of(texts.begin(), texts.end(),
                        [&](const std::string& text) { return text.find(part) != std::string::npos; }))
            << part << " in " << ::testing::PrintToString(texts);
    }
};

// Each case on the same machine: the uninstallation leaves it as it was before the installation, so the
// next case starts from there.
TEST_F(CraftedLog, AnUninstallationPassesOverLinesThatLeadBeyondTheProduct) {
    Build(DemoProject());
    PlaceVictims();
    const std::string before = Snapshot();
    const struct {
        const char* name;
        std::string section, lines, warning;
    } cases[] = {
        {"a path that climbs with \"..\"", "Core.CopyFiles",
         "C:\\Program Files\\Korvane\\Demo\\..\\victim.txt=\r\n", "no plain path"},
        {"a path that climbs out of its drive", "Core.CopyFiles",
         "C:\\Program Files\\..\\..\\victim.txt=\r\n", "no plain path"},
        {"a path whose part Windows would cut down to \"..\"", "Core.CopyFiles",
         "C:\\Program Files\\Korvane\\Demo\\... \\victim.txt=\r\n", "no plain path"},
        {"a mask that climbs out of its folder", "Core.CopyFiles",
         "C:\\Program Files\\Korvane\\Demo\\..\\*.*=\r\n", "no plain path"},
        {"a mask that matches in other folders", "Core.CopyFiles",
         "C:\\Program Files\\Korvane\\*\\*.txt=\r\n", "no plain path"},
        {"a mask in another folder", "Core.CopyFiles", "C:\\Program Files\\Korvane\\Other\\*.txt=\r\n",
         "outside the product's folder"},
        {"a folder above the product's", "Core.CreateDirs",
         "C:\\Program Files\\Korvane\\Demo\\..\\Other=\r\n", "no plain path"},
        {"an INI file through \"..\"", "Core.AddIni",
         "'C:\\Program Files\\Korvane\\Demo\\..\\victim.txt','a','b'=\r\n", "no plain path"},
        {"a program that the project does not name", "Core.RunApp",
         "'C:\\Tools\\evil.sh','','',1,'',1,0=\r\n", "program \"C:\\Tools\\evil.sh\""},
        {"a program to run first that the project does not name", "Core.PreRunApp",
         "'C:\\Tools\\evil.sh','','',1,'',1,0=\r\n", "program \"C:\\Tools\\evil.sh\""},
        {"a server that the project does not name", "Core.RegServers", "C:\\Tools\\plain.dll=\r\n",
         "server \"C:\\Tools\\plain.dll\""},
        {"the user's Path without the value it held", "EnvVars", "Path=0,\r\n", "variable \"Path\""},
        {"the user's Path with nothing recorded", "EnvVars", "Path=\r\n", "variable \"Path\""},
        {"the user's Path with an empty value before", "EnvVars", "Path=0,,'',''\r\n", "variable \"Path\""},
        {"every element of the user's Path as added", "EnvVars", "Path=0,C:\\Tools;C:\\Bin\r\n",
         "variable \"Path\""},
        {"the system's Path without the value it held", "EnvVars", "Path=1,\r\n", "variable \"Path\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallWithoutDigest();
        const std::string log = machine.HostPath(kDemoLog);
        test::WriteHostFile(log, WithLines(test::ReadHostFile(log), c.section, c.lines));
        const std::size_t shown = platform::ReadMessageBoxTranscript().size();
        Uninstall();
        ExpectShownSince(shown, c.warning);
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
    }
}

// What the project names still happens: its program runs before the removal, and its server is
// unregistered. This test server refuses to be, which fails the removal: the rollback keeps the product,
// apart from the program's line, which ran, and its note.
TEST_F(CraftedLog, TheProgramsAndServersOfTheProjectAreStillTakenUp) {
    std::string project = Replaced(DemoProject(), "</files>",
                                   "<file src='server.dll' dst='bin\\server.dll' flags='reg_server'/>"
                                   "<file src='note.sh' dst='bin\\note.sh'/></files>");
    project = Replaced(project, "</shortcuts>",
                       "</shortcuts><runapps><runapp cmdline='%InstallPath%\\bin\\note.sh' arg='removed' "
                       "whenstart='before_uninstall'/></runapps>");
    Build(project,
          {{"files/Core/server.dll", test::ReadHostFile(TW_TEST_COMSERVER)},
           {"files/Core/note.sh", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/../../../../note.txt\"\n"}});
    InstallWithoutDigest();
    const std::string installed = Snapshot();
    EXPECT_EQ(RunRegistered("Demo", "QuietUninstallString").exitCode, 255);
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("note.txt")), "removed\n");
    EXPECT_EQ(
        test::LinesWithout(test::LinesWithout(test::SnapshotDifference(installed, Snapshot()), "note.txt"),
                           "install.log"),
        "");
}

// A new installation with RemoveOldReferences over an old log that names what is not the product's: the
// installation removes none of it, and with the product's removal the machine is as it was, less the log.
TEST_F(CraftedLog, ClearingOldReferencesTouchesOnlyTheProductsLinksAndKey) {
    Build(DemoProject("<var name='RemoveOldReferences' value='1'/>"));
    const std::string uninstallRoot = kUninstallKey.substr(0, kUninstallKey.size() - 1);
    const struct {
        const char* name;
        std::string lines, warning;
    } cases[] = {
        {"a file outside the Start Menu and the Desktop", "[Shortcuts]\r\nC:\\Tools\\victim.lnk=\r\n",
         "shortcut \"C:\\Tools\\victim.lnk\""},
        {"a link that climbs out of the Start Menu",
         "[Shortcuts]\r\nC:\\Documents and Settings\\User\\Start Menu\\..\\..\\..\\Tools\\victim.lnk=\r\n",
         "no plain path"},
        {"a file in the Start Menu that is no link",
         "[Shortcuts]\r\nC:\\Documents and Settings\\User\\Start Menu\\victim.txt=\r\n",
         "Start Menu\\victim.txt\", which is no link"},
        {"a folder through \"..\"", "[CreateDirs]\r\nC:\\Program Files\\Korvane\\Demo\\..\\Other=\r\n",
         "no plain path"},
        {"the Uninstall key itself", "[CreateKeys]\r\n" + uninstallRoot + "=\r\n", ""},
        {"another product's key", "[CreateKeys]\r\n" + kUninstallKey + "Other=\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceVictims(); // again, so that what an earlier case took cannot hide what this one takes
        test::WriteHostFile(machine.HostPath(kDemoLog), c.lines);
        const std::string before = Snapshot();
        const std::size_t shown = platform::ReadMessageBoxTranscript().size();
        InstallWithoutDigest();
        if (!c.warning.empty()) ExpectShownSince(shown, c.warning);
        Uninstall();
        EXPECT_EQ(test::LinesWithout(test::SnapshotDifference(before, Snapshot()), "install.log"), "");
    }
}

} // namespace
} // namespace tw::e2e
