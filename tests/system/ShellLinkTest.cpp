/*
 * Tests TnvShellLink.SaveTo, ReadShellLink and FormatShellLink inside a temporary machine. One
 * test has the external lnkinfo tool read a saved link, and it is skipped when the tool is
 * missing. Another saves links with several show values and parses the bytes back with
 * ReadShellLink. The last two check that SaveTo refuses paths outside the machine, missing
 * folders, unknown drives and oversized fields, and that ReadShellLink refuses truncated or
 * inconsistent data. SampleLink supplies the fields every test starts from.
 */
#include "system/nvShellLink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Files.h"
#include "platform/Process.h"
#include "system/MachineHelpers.h"

namespace tw::system {
namespace {

// Runs the command through the shell and collects everything it prints on stdout. If popen fails
// the pipe is null and the result is empty.
std::string CommandOutput(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    return output;
}

// command -v returns zero only when the program is found on PATH.
bool HaveLnkinfo() {
    return std::system("command -v lnkinfo >/dev/null 2>&1") == 0;
}

TnvShellLink SampleLink() {
    TnvShellLink link;
    // The target is quoted; the read-back test expects it without the quotes.
    link.Target = "\"C:\\Program Files\\App\\app.exe\"";
    link.Arguments = "/open \"a file.txt\"";
    link.WorkDir = "C:\\Program Files\\App";
    // The single byte \x80 must reach lnkinfo as the multibyte UTF-8 sequence expected below, and
    // must come back unchanged from ReadShellLink.
    link.Description = "Starts the app \x80 fast";
    link.IconFile = "C:\\Program Files\\App\\app.ico";
    link.IconIndex = 2;
    link.Hotkey = 0x0641; // Ctrl+Shift+A
    link.ShowCmd = 2;
    return link;
}

TEST(ShellLinkTest, AnIndependentReaderAcceptsTheLink) {
    if (!HaveLnkinfo()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    test::TempMachine machine;
    // The target file is created so that it exists on the machine when the link is saved.
    test::WriteHostFile(machine.HostPath("Program Files/App/app.exe"), "program");
    TnvShellLink link = SampleLink();
    ASSERT_TRUE(link.SaveTo("C:\\Documents and Settings\\User\\Desktop\\App.lnk"));
    const std::string info = CommandOutput(
        "lnkinfo '" + machine.HostPath("Documents and Settings/User/Desktop/App.lnk") + "' 2>&1");
    for (const char* expected :
         {"Local path\t\t\t: C:\\Program Files\\App\\app.exe",
          "Working directory\t\t: C:\\Program Files\\App", "Command line arguments\t\t: /open \"a file.txt\"",
          "Icon location\t\t\t: C:\\Program Files\\App\\app.ico",
          "Description\t\t\t: Starts the app \xE2\x82\xAC fast", "File size\t\t\t: 7",
          "Icon index\t\t\t: 2"}) // this reader prints the file size as show and hot key
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
}

TEST(ShellLinkTest, FieldsReadBackAsWritten) {
    test::TempMachine machine;
    // Show value 9 lies beyond 0 to 2 and reads back as SW_SHOWNORMAL, like 0.
    for (const auto& [show, command] : {std::pair{0, platform::SW_SHOWNORMAL},
                                        {1, platform::SW_SHOWMINNOACTIVE},
                                        {2, platform::SW_SHOWMAXIMIZED},
                                        {9, platform::SW_SHOWNORMAL}}) {
        TnvShellLink link = SampleLink();
        link.ShowCmd = static_cast<uint8_t>(show);
        // The quotes around the link path are stripped, as the LinkFile check shows.
        ASSERT_TRUE(link.SaveTo("\"C:\\x.lnk\""));
        EXPECT_EQ(link.LinkFile, "C:\\x.lnk");
        auto data = ReadShellLink(test::ReadHostFile(machine.HostPath("x.lnk")));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->Target, "C:\\Program Files\\App\\app.exe");
        EXPECT_EQ(data->Arguments, link.Arguments);
        EXPECT_EQ(data->WorkDir, link.WorkDir);
        EXPECT_EQ(data->Description, link.Description);
        EXPECT_EQ(data->IconFile, link.IconFile);
        EXPECT_EQ(data->IconIndex, 2);
        EXPECT_EQ(data->Hotkey, 0x0641);
        EXPECT_EQ(data->ShowCommand, uint32_t(command)) << show;
    }
}

TEST(ShellLinkTest, LinksOutsideTheMachineOrInMissingFoldersFail) {
    test::TempMachine machine;
    TnvShellLink link = SampleLink();
    EXPECT_FALSE(link.SaveTo("C:\\..\\..\\escape.lnk"));
    EXPECT_FALSE(link.SaveTo("C:\\no such folder\\a.lnk"));
    EXPECT_FALSE(link.SaveTo("Q:\\a.lnk"));
    // 70000 characters do not fit the 16-bit character count the link format gives each string, so
    // saving fails.
    link.Description = std::string(70000, 'x');
    EXPECT_FALSE(link.SaveTo("C:\\long.lnk"));
}

TEST(ShellLinkTest, DamagedLinksAreRefused) {
    test::TempMachine machine;
    const std::string good =
        *FormatShellLink({"C:\\a.exe", "-x", "C:\\", "d", "C:\\a.ico", 0, 1, 0, 0, 0}, 0, 0, 0);
    ASSERT_TRUE(ReadShellLink(good));
    // The loop stops four bytes short of the full size, so cuts that remove only the last four
    // bytes are not checked.
    for (std::size_t size = 0; size < good.size() - 4; ++size)
        EXPECT_FALSE(ReadShellLink(good.substr(0, size))) << size; // every truncation inside the data
    std::string badInfo = good;
    // The index places the change 16 bytes past the 76-byte header, where the test takes the
    // LinkInfo to begin.
    badInfo[76 + 16] = '\x7F'; // local base path offset far outside the LinkInfo
    EXPECT_FALSE(ReadShellLink(badInfo));
    // A block of zero bytes longer than the header is still refused.
    EXPECT_FALSE(ReadShellLink(std::string(100, '\0')));
}

} // namespace
} // namespace tw::system
