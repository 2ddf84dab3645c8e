/*
 * Tests the system helpers on temporary machines of several Windows kinds. They cover version
 * detection and naming, the administrator check and message box captions. They also cover
 * environment variables, which live in the registry on NT and in AUTOEXEC.BAT on Windows 9x, plus
 * restart requests, window lookup, screen queries and window centering. Each case builds a fresh
 * TempMachine, and Reconfigure changes the version numbers, service pack or administrator flag it
 * reports before the call under test runs. Message boxes are checked through the transcript the
 * platform layer records.
 */
#include "system/nvUtils.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "platform/Environment.h"
#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Restart.h"
#include "system/MachineHelpers.h"
#include "system/nvFileUtils.h"
#include "system/nvNTSecurity.h"
#include "system/nvRegIni.h"

namespace tw::system {
namespace {

using platform::posix::OsKind;

// The expected names show the format. A nonzero minor number takes two digits, the build takes
// four, and the service pack is appended with its surrounding spaces trimmed.
TEST(UtilsTest, VersionKindsAndNames) {
    const struct {
        OsKind kind;
        uint32_t major, minor, build;
        const char* servicePack;
        uint8_t expectedKind;
        const char* name;
    } cases[] = {
        {OsKind::WinXP, 5, 1, 2600, "Service Pack 2", osWinXP, "Windows XP 5.01.2600 Service Pack 2"},
        {OsKind::Win2000, 5, 0, 2195, "", osWin2000, "Windows 2000 5.0.2195"},
        {OsKind::Win2003, 5, 2, 3790, "Service Pack 1", osWin2003, "Windows 2003 5.02.3790 Service Pack 1"},
        {OsKind::NT4, 4, 0, 1381, "Service Pack 6", osWinNT, "Windows NT 4.0.1381 Service Pack 6"},
        {OsKind::Win95, 4, 0, 950, "", osWin95, "Windows 95 4.0.0950"},
        {OsKind::Win98, 4, 10, 0x040A07CE, " A ", osWin98, "Windows 98 4.10.1998 A"},
        {OsKind::WinMe, 4, 90, 3000, "", osWinMe, "Windows Me 4.90.3000"},
        {OsKind::WinMe, 5, 0, 3000, "", osWinMe, "Windows Me 5.0.3000"},
    };
    // For Windows 98 only the low 16 bits of the build appear, so 0x040A07CE gives 1998. The last
    // case stays osWinMe although its numbers say 5.0, so the kind does not follow the major
    // number.
    for (const auto& c : cases) {
        test::TempMachine machine(c.kind);
        // Reconfigure runs after the machine is built, so the changed values are what GetOSVersion
        // reads.
        test::Reconfigure(machine, [&](auto& config) {
            config.major = c.major, config.minor = c.minor, config.build = c.build;
            config.servicePack = c.servicePack;
        });
        const TOSVersion version = GetOSVersion();
        EXPECT_EQ(version.Kind, c.expectedKind) << c.name;
        EXPECT_EQ(version.Name, c.name);
    }
}

TEST(UtilsTest, AdministratorsOnNtOnlyWhenTheUserIsOne) {
    {
        test::TempMachine machine;
        EXPECT_TRUE(IsAdmin());
        test::Reconfigure(machine, [](auto& config) { config.admin = false; });
        EXPECT_FALSE(IsAdmin());
    }
    // On Windows 98 IsAdmin is true even with the admin flag cleared.
    test::TempMachine machine(OsKind::Win98);
    test::Reconfigure(machine, [](auto& config) { config.admin = false; });
    EXPECT_TRUE(IsAdmin());
}

TEST(UtilsTest, EngineBoxesTakeTheApplicationsNameOnceSet) {
    unsetenv("TARNWICK_ANSWERS");
    test::TempMachine machine;
    // The title is cleared first so the three boxes get their default captions. It is cleared
    // again at the end so later tests start from the default.
    SetMessageBoxTitle("");
    ShowError("e1");
    ShowWarning("w1");
    ShowInfo("i1");
    SetMessageBoxTitle("My Product");
    ShowError("e2");
    SetMessageBoxTitle("");
    // The transcript lists the boxes in the order shown. With a title set, the caption becomes the
    // title while the icon still follows the kind of box.
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 4u);
    const char* captions[] = {"Error", "Warning", "Information", "My Product"};
    const char* icons[] = {"error", "warning", "information", "error"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes[i].caption, captions[i]);
        EXPECT_EQ(boxes[i].icon, icons[i]);
        EXPECT_EQ(boxes[i].buttons, "OK");
    }
}

TEST(UtilsTest, NtVariablesLiveInTheRegistry) {
    test::TempMachine machine;
    // With true the call works on the system variables under HKLM, and with false on the user's
    // under HKCU\Environment, as the type checks below show.
    EXPECT_EQ(GetEnvVar("TEMP", true), "%SystemRoot%\\TEMP"); // as stored, unexpanded
    // Replacing an existing value keeps its registry type, here REG_EXPAND_SZ, while a new value
    // is written as REG_SZ.
    EXPECT_TRUE(SetEnvVar("TEMP", "C:\\T", true));
    EXPECT_EQ(RegValueType("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "TEMP"),
              platform::REG_EXPAND_SZ); // keeps its type
    EXPECT_TRUE(SetEnvVar("MYVAR", "x", false));
    EXPECT_EQ(RegValueType("HKCU\\Environment", "MYVAR"), platform::REG_SZ);
    // Names are matched without regard to case.
    EXPECT_EQ(GetEnvVar("myvar", false), "x");
    // A variable set to an empty value reads back as empty. An empty name is refused and also
    // reads as empty.
    EXPECT_TRUE(SetEnvVar("MYVAR", "", false));
    EXPECT_EQ(GetEnvVar("MYVAR", false), "");
    EXPECT_FALSE(SetEnvVar("", "x", false));
    EXPECT_EQ(GetEnvVar("", false), "");
}

TEST(UtilsTest, Windows9xVariablesAreSetLinesOfAutoexec) {
    test::TempMachine machine(OsKind::Win98);
    test::WriteHostFile(machine.HostPath("AUTOEXEC.BAT"),
                        "@ECHO OFF\r\n  set path=C:\\WINDOWS\r\nSET PATHEXT=x\r\nREM SET PATH=no\r\n");
    // The "  set path" line is matched despite its leading spaces and lower case, and is rewritten
    // as SET with the name as last given. PATHEXT does not match PATH, the REM line is left alone,
    // and a new variable is appended at the end.
    EXPECT_TRUE(SetEnvVar("PATH", "C:\\App", true));
    EXPECT_TRUE(SetEnvVar("Path", "C:\\App2", true)); // set twice: one line
    EXPECT_TRUE(SetEnvVar("NEWVAR", "1", false));
    EXPECT_EQ(ReadWholeFile("C:\\AUTOEXEC.BAT"),
              "@ECHO OFF\r\nSET Path=C:\\App2\r\nSET PATHEXT=x\r\nREM SET PATH=no\r\nSET NEWVAR=1\r\n");
    // An empty value removes the variable's line entirely.
    EXPECT_TRUE(SetEnvVar("PATH", "", true));
    EXPECT_EQ(ReadWholeFile("C:\\AUTOEXEC.BAT"),
              "@ECHO OFF\r\nSET PATHEXT=x\r\nREM SET PATH=no\r\nSET NEWVAR=1\r\n");
    // With true on Windows 9x the value comes from the process's own environment, not from the
    // file.
    EXPECT_EQ(GetEnvVar("PATH", true),
              platform::GetEnvironmentVariable("PATH").value_or("")); // own environment
    // A held autoexec.bat cannot be replaced: nothing changes and no temporary file stays.
    auto hold = platform::CreateFile("C:\\AUTOEXEC.BAT", platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                     platform::OPEN_EXISTING);
    // The file is open with read sharing only, so writing the replacement fails.
    EXPECT_FALSE(SetEnvVar("X", "1", true));
    hold.reset();
    EXPECT_EQ(ReadWholeFile("C:\\AUTOEXEC.BAT").find("SET X"), std::string::npos);
    platform::FindData data;
    auto search = platform::FindFirstFile("C:\\*.bat", data);
    ASSERT_TRUE(search);
    EXPECT_FALSE(search->FindNext(data)); // autoexec.bat alone
}

TEST(UtilsTest, HostileAutoexecLinesAreKeptAsTheyAre) {
    test::TempMachine machine(OsKind::Win98);
    // The binary line holds an embedded zero byte, so it is built with an explicit length of 10.
    const std::string binary("\0\x1A\xFF binary", 10), longLine(5000, 'L');
    test::WriteHostFile(machine.HostPath("AUTOEXEC.BAT"),
                        "SET\r\nSET =x\r\n" + binary + "\r\n" + longLine +
                            "\r\nSET NAME=old\rSET NAME =older\r\nSET NAME\r\n");
    // A lone \r also ends a line, so "SET NAME=old" and "SET NAME =older" are two lines, and the
    // space before = still names the variable. Replaced lines end in \r\n. Lines with no name, an
    // empty name, binary bytes or 5000 characters are not matched.
    EXPECT_TRUE(SetEnvVar("NAME", "new", false));
    // Every line naming the variable is replaced, "SET NAME" without a value too; the others stay byte for
    // byte.
    EXPECT_EQ(ReadWholeFile("C:\\AUTOEXEC.BAT"), "SET\r\nSET =x\r\n" + binary + "\r\n" + longLine +
                                                     "\r\nSET NAME=new\r\nSET NAME=new\r\nSET NAME=new\r\n");
}

TEST(UtilsTest, RestartIsRequestedAndNoWindowIsFound) {
    test::TempMachine machine;
    EXPECT_FALSE(platform::RestartRequested());
    // RestartWindows(false) records a restart request, which RestartRequested then reports.
    EXPECT_TRUE(RestartWindows(false));
    EXPECT_TRUE(platform::RestartRequested());
    // The machine has no windows, so even the pattern "*" finds none and the result is 0.
    EXPECT_EQ(FindWindowByTitle("*"), 0u);
    // Matching ignores case and treats * as a wildcard, but an empty title does not match even
    // "*".
    EXPECT_TRUE(WindowTitleMatches("Setup - My Product", "setup - *"));
    EXPECT_FALSE(WindowTitleMatches("", "*"));
    std::vector<std::string> environment;
    GetProcessEnvironment(environment);
    EXPECT_NE(std::find(environment.begin(), environment.end(), "OS=Windows_NT"), environment.end());
    EXPECT_EQ(GetScreenSize().Right, 1024);
    EXPECT_EQ(GetColorDepth(), 32);
}

TEST(UtilsTest, CenteredWindowsStayOnTheScreen) {
    test::TempMachine machine; // a 1024 x 768 screen
    const struct {
        TRect window, target, expected;
    } cases[] = {
        {{0, 0, 200, 100}, {0, 0, 1024, 768}, {412, 334, 612, 434}},
        {{0, 0, 201, 101}, {100, 100, 400, 300}, {149, 149, 350, 250}},   // half of 99 is 49
        {{0, 0, 301, 101}, {500, 300, 600, 400}, {400, 300, 701, 401}},   // half of -201 is -100
        {{0, 0, 300, 200}, {900, 700, 1000, 760}, {724, 568, 1024, 768}}, // past the right and bottom edges
        {{0, 0, 300, 200}, {-50, -50, 50, 50}, {0, 0, 300, 200}},         // left of and above the screen
        {{0, 0, 2000, 1000}, {0, 0, 1024, 768}, {0, 0, 2000, 1000}},      // larger than the screen
    };
    // Each edge is the target's edge plus half the size difference, using integer division: 100 +
    // (300 - 201) / 2 = 149. The result is then pushed back inside 1024 x 768, to 1024 - 300 = 724
    // in the fourth case or to 0 in the fifth. A window larger than the screen lands at 0,0.
    for (const auto& c : cases) {
        const TRect r = CenterRect(c.window, c.target);
        EXPECT_EQ(r.Left, c.expected.Left);
        EXPECT_EQ(r.Top, c.expected.Top);
        EXPECT_EQ(r.Right, c.expected.Right);
        EXPECT_EQ(r.Bottom, c.expected.Bottom);
    }
}

} // namespace
} // namespace tw::system
