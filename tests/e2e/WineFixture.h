// The sample product of examples/widget under Wine: a prefix of its own for each test, made from the shared
// template, the product packed around the Windows engine into C:\Setup, and the runs of its setup and of its
// registered uninstaller, the commands it registered and the message boxes of a run. Skips the test where
// wine64 or the Windows build is missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "TestPaths.h"
#include "platform/MessageBoxRules.h"
#include "platform/Process.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"

namespace tw::test {

inline const std::string kWindowsBuild = TW_SOURCE_DIR "/build/windows";
inline const std::string kWindowsEngine = kWindowsBuild + "/src/engine/tarnwick-setup.exe";
inline const std::string kUninstallRoot =
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline const std::string kUserRunOnce =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline const std::string kUninstallKey = "[" + kUninstallRoot + "\\AcmeWidget]";
inline const std::string kProductKey = kUninstallRoot + "\\AcmeWidget"; // as a snapshot names it
// The line of the sample's shortcut in a snapshot; a shell link holds the times of its target, which every
// run that installs the target writes anew.
inline const std::string kShortcutLine = "\\Acme Widget.lnk ";
// Where the sample puts its files, in the prefix and as the Windows programs see it.
inline const std::string kProductFolder = "drive_c/Program Files/Acme Widget";
inline const std::string kProductPath = "C:\\Program Files\\Acme Widget";

// The environment under which Wine traces a program's debug output (and nothing else) on stderr, one line a
// string: 0024:warn:debugstr:OutputDebugStringA "TEXT", with TEXT escaped as a C string.
inline const std::map<std::string, std::string> kDebugOutput = {{"WINEDEBUG", "-all,warn+debugstr"}};
inline const std::string kDebugOutputMark = ":debugstr:OutputDebugStringA \"";

// A string of Wine's trace, from after its opening quote: \n, \r, \t, \", \\ and \xNN undone; it ends at the
// closing quote.
inline std::string UnescapeWineTrace(std::string_view traced) {
    static const std::map<char, char> kEscapes = {
        {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'"', '"'}, {'\\', '\\'}};
    std::string text;
    for (std::size_t i = 0; i < traced.size() && traced[i] != '"'; ++i) {
        if (traced[i] != '\\' || i + 1 == traced.size()) {
            text += traced[i];
        } else if (traced[++i] == 'x' && i + 2 < traced.size()) {
            text += char(std::stoi(std::string(traced.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            const auto escape = kEscapes.find(traced[i]);
            text += escape != kEscapes.end() ? escape->second : traced[i];
        }
    }
    return text;
}

class WineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "no wine64 here";
        if (!std::filesystem::exists(kWindowsEngine))
            GTEST_SKIP() << "no Windows engine in " << kWindowsBuild;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-'); // the cases of a table
        prefix_ = kWindowsBuild + "/wine-product-" + name;
        RemoveTree(prefix_);
        work_ = MakeTempFolder();
    }
    void TearDown() override {
        if (!prefix_.empty()) RemoveTree(prefix_);
        if (!work_.empty()) RemoveTree(work_);
    }

    // What a Windows machine has before any setup ran, as the emulated machines have it: the engine's journal
    // folder, the Add/Remove Programs key of 32-bit programs (a Wine without 32-bit support has none), and
    // the user's RunOnce key (a fresh prefix has none).
    void PrepareMachine() {
        ASSERT_EQ(InPrefix({"cmd", "/c",
                            "mkdir C:\\windows\\Installer\\Tarnwick && reg add " + kUninstallRoot +
                                " /f && reg add " + kUserRunOnce + " /f"})
                      .exitCode,
                  0);
    }

    // The sample product without its console wizard, which the Windows build does not have: a silent setup
    // needs no wizard. `plugins` replaces the wizard's definitions, `edit` changes the project further.
    std::string SampleProject(const std::string& plugins = "",
                              const std::function<void(std::string& projectXml)>& edit = {}) {
        namespace fs = std::filesystem;
        const std::string project = work_ + "/widget";
        fs::copy(TW_SOURCE_DIR "/examples/widget", project, fs::copy_options::recursive);
        std::string xml = ReadHostFile(project + "/project.xml");
        const auto from = xml.find("<plugins>"), to = xml.find("</plugins>");
        if (from != std::string::npos && to != std::string::npos) xml.replace(from, to + 10 - from, plugins);
        if (edit) edit(xml);
        WriteHostFile(project + "/project.xml", xml);
        return project;
    }
    std::string PackSample(const std::function<void(std::string& projectXml)>& edit = {}) {
        return PackProject(SampleProject("", edit));
    }
    // A project folder packed around the Windows engine into C:\Setup\setup.exe.
    std::string PackProject(const std::string& project, const std::vector<std::string>& options = {}) {
        const std::string setup = HostPath("drive_c/Setup/setup.exe");
        std::filesystem::create_directories(HostPath("drive_c/Setup"));
        BuildSetup(project, setup, options, kWindowsEngine);
        return setup;
    }
    void RemoveSetupFolder() { std::filesystem::remove_all(prefix_ + "/drive_c/Setup"); }

    // Runs a Windows program in the prefix; `env` reaches it through Wine, which passes on the environment.
    ProgramResult InPrefix(const std::vector<std::string>& commandLine,
                           const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> arguments{"--template", kWindowsBuild + "/wine-template", "--prefix",
                                           prefix_};
        arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
        return RunProgram(TW_SOURCE_DIR "/scripts/wine-run", arguments, env);
    }
    ProgramResult Setup(const std::vector<std::string>& arguments,
                        const std::map<std::string, std::string>& env = {}) {
        std::vector<std::string> commandLine{"C:\\Setup\\setup.exe"};
        commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
        return InPrefix(commandLine, env);
    }
    // The quiet removal the product registered.
    ProgramResult Uninstall() {
        return InPrefix({kProductPath + "\\Uninstall.exe", kProductPath + "\\install.log", "/u", "/s"});
    }
    // A command line the product registered under its Add/Remove Programs key, run as Windows would run it.
    ProgramResult RunRegistered(const std::string& valueName) {
        const std::string command = SnapshotValues(Snapshot(), kProductKey)[valueName];
        EXPECT_FALSE(command.empty()) << valueName << " is not registered";
        return InPrefix(platform::SplitCommandLine(command));
    }
    // The message boxes of a run started with kDebugOutput: the engine sends each one to the debugger as a
    // transcript line, which Wine's trace shows.
    static std::vector<platform::MessageBoxRecord> Boxes(const ProgramResult& run) {
        std::vector<platform::MessageBoxRecord> boxes;
        std::string line;
        std::istringstream trace(run.err);
        for (std::string traced; std::getline(trace, traced);) {
            const auto at = traced.find(kDebugOutputMark);
            if (at == std::string::npos) continue;
            line += UnescapeWineTrace(traced.substr(at + kDebugOutputMark.size()));
            if (!line.ends_with('\n')) continue;
            line.pop_back();
            if (auto box = platform::boxes::ParseRecord(line)) boxes.push_back(*box);
            line.clear();
        }
        return boxes;
    }
    std::string HostPath(const std::string& relative) const { return prefix_ + "/" + relative; }
    // The host path of a path on the prefix's drive C: ("C:\\Program Files\\...").
    std::string HostPathOf(std::string windowsPath) const {
        std::replace(windowsPath.begin(), windowsPath.end(), '\\', '/');
        return HostPath("drive_c/" + windowsPath.substr(3));
    }
    // The Windows path of the profile folder of the prefix's user, named after the user who runs the test.
    std::string UserProfile() const {
        for (const auto& entry : std::filesystem::directory_iterator(HostPath("drive_c/users")))
            if (entry.path().filename() != "Public") return "C:\\users\\" + entry.path().filename().string();
        ADD_FAILURE() << "no user profile in " << prefix_;
        return "";
    }
    std::string Snapshot() { return WineSnapshot(prefix_); }

    std::string prefix_, work_;
};

} // namespace tw::test
