// Bad input under Wine: a damaged setup, a payload volume that is missing, a plug-in that faults and a
// registry key that refuses writes. Each run ends with the engine's message for its failure (read from the
// debugger output Wine traces), the engine's exit code -1, and the prefix as it was before the run. Skipped
// where wine64 or the Windows build is missing.
#include <filesystem>

#include "WineFixture.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFailedExitCode = 255; // the engine's -1

const std::string kSetup = "C:\\Setup\\setup.exe";

class WineBadInput : public WineFixture {
protected:
    // Runs a command line in the prefix with the debug output traced: it fails with the engine's exit code
    // and leaves the prefix as it found it.
    ProgramResult RunThatFails(const std::vector<std::string>& commandLine,
                               const std::map<std::string, std::string>& env = {}) {
        const std::string before = Snapshot();
        std::map<std::string, std::string> traced = kDebugOutput;
        traced.insert(env.begin(), env.end());
        const ProgramResult run = InPrefix(commandLine, traced);
        EXPECT_EQ(run.exitCode, kFailedExitCode) << run.out << run.err;
        EXPECT_EQ(SnapshotDifference(before, Snapshot()), "");
        return run;
    }
    // The run's last box; without a display it declined at once.
    static void ExpectLastBox(const ProgramResult& run, const std::string& caption, const std::string& text) {
        const auto boxes = Boxes(run);
        ASSERT_FALSE(boxes.empty()) << run.err;
        std::string shown;
        for (const auto& box : boxes) shown += platform::boxes::FormatRecord(box) + "\n";
        EXPECT_EQ(boxes.back().caption, caption) << shown;
        EXPECT_EQ(boxes.back().text, text) << shown;
        EXPECT_EQ(boxes.back().source, "default") << shown;
    }
};

// The scrambled sample damaged in each part of its body, four bytes changed (the cabinet checksum is an XOR
// of 32-bit words, so they differ from each other), or cut short by a byte.
TEST_F(WineBadInput, ADamagedSetupEndsWithItsMessage) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    const std::string setup = PackProject(SampleProject(), {"--scramble"});
    const std::string original = ReadHostFile(setup);
    const auto [presetup, payload, bodyEnd] = ScrambledSetupBody(original);
    const std::string cutShort = "Invalid package size!\r\rPackage \"C:\\Setup\\setup.exe\" has been "
                                 "corrupted, installation impossible.";
    const struct {
        const char* part;
        std::size_t at; // where four bytes change; the end of the file: cut short
        std::vector<std::string> arguments;
        const char* caption;
        std::string text;
    } cases[] = {
        {"cut short", original.size(), {"/s"}, "Invalid package", cutShort},
        {"cut short, not silent", original.size(), {}, "Invalid package", cutShort},
        {"the presetup cabinet's signature",
         presetup,
         {"/s"},
         "Error",
         "The project database of \"C:\\Setup\\setup.exe\" is damaged."},
        {"a presetup data block",
         (presetup + payload) / 2,
         {"/s"},
         "Error",
         "Cannot prepare main package.\rProbably corrupted package, incorrect TMP/TEMP variables or there is "
         "no "
         "execute permission for temporary folder."},
        {"the payload's data block",
         bodyEnd - 30,
         {"/s"},
         "Error",
         "The file C:\\Program Files\\Acme Widget\\widget.sh cannot be written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        std::string damaged = original;
        if (c.at == original.size()) damaged.pop_back();
        for (std::size_t i = 0; c.at < original.size() && i < 4; ++i)
            damaged[c.at + i] = char(damaged[c.at + i] ^ (0x11 * (i + 1)));
        WriteHostFile(setup, damaged);
        std::vector<std::string> commandLine{kSetup};
        commandLine.insert(commandLine.end(), c.arguments.begin(), c.arguments.end());
        ExpectLastBox(RunThatFails(commandLine), c.caption, c.text);
    }
}

// A payload spanning several cabinet files beside the setup, the second of which is gone: the media prompt
// finds no plug-in to ask and aborts the run, which shows no message of its own.
TEST_F(WineBadInput, AMissingVolumeEndsTheInstallation) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    WriteProjectFolder(
        work_ + "/spanned",
        {{"project.xml", "<tw2project><variables><var name='AppID' value='Spanned'/>"
                         "<var name='InstallPath' value='C:\\Spanned'/></variables><components>"
                         "<component id='C'><files><file src='noise.bin'/></files></component>"
                         "</components></tw2project>"},
         {"files/C/noise.bin", RandomBytes(200000, 7)}});
    PackProject(work_ + "/spanned", {"--compression", "none", "--volume-size", "65536"});
    ASSERT_TRUE(fs::remove(HostPath("drive_c/Setup/setup_2.cab")));
    const ProgramResult run = RunThatFails({kSetup, "/s"});
    EXPECT_EQ(Boxes(run).size(), 0u) << "the media prompt aborts the run without a message";
}

// The recorder plug-in told to fault where the engine calls it: in its entry, the plug-in is not loaded; in
// an event, the fault counts as an exception the plug-in raised.
TEST_F(WineBadInput, APluginThatFaultsEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    const std::string project = SampleProject("<plugins><plugin id='Recorder'/></plugins>");
    fs::create_directories(project + "/plugins/0");
    fs::copy_file(kWindowsBuild + "/plugins/recorder.dll", project + "/plugins/0/Recorder.dll");
    PackProject(project);
    const struct {
        const char* rule;
        const char* caption;
        const char* text;
    } cases[] = {
        {"* GetPluginInfo fault", "Error", "Cannot load \"Recorder\" plug-in."},
        {"* EV_SHOWDIALOGS fault", "Warning!", "Recorder plugin raised exception on event EV_SHOWDIALOGS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        WriteHostFile(work_ + "/script", std::string(c.rule) + "\n");
        ExpectLastBox(RunThatFails({kSetup, "/s"}, {{"TW_RECORDER_SCRIPT", "Z:" + work_ + "/script"}}),
                      c.caption, c.text);
    }
}

// Wine enforces a key's security: the sample's key, readable only, refuses the values the sample writes.
TEST_F(WineBadInput, AKeyThatRefusesWritesEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    ASSERT_EQ(InPrefix({"reg", "add", "HKLM\\Software\\Wow6432Node\\Acme\\Widget", "/f"}).exitCode, 0);
    PackSample();
    ExpectLastBox(RunThatFails({kWindowsBuild + "/tests/windows/windows_read_only_key.exe",
                                "Software\\Acme\\Widget", kSetup, "/s"}),
                  "Error", "Error changing registry data.");
}

} // namespace
} // namespace tw::test
