// The sample product of examples/widget under Wine: a prefix of its own for each test, made from the shared
// template, the product packed around the Windows engine into C:\Setup, and the runs of its setup and of its
// registered uninstaller, and the commands it registered. Skips the test where wine64 or the Windows build is
// missing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestPaths.h"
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
    // needs no wizard.
    // `edit` changes the project further.
    std::string PackSample(const std::function<void(std::string& projectXml)>& edit = {}) {
        namespace fs = std::filesystem;
        const std::string project = work_ + "/widget";
        fs::copy(TW_SOURCE_DIR "/examples/widget", project, fs::copy_options::recursive);
        std::string xml = ReadHostFile(project + "/project.xml");
        const auto from = xml.find("<plugins>"), to = xml.find("</plugins>");
        if (from != std::string::npos && to != std::string::npos) xml.erase(from, to + 10 - from);
        if (edit) edit(xml);
        WriteHostFile(project + "/project.xml", xml);
        const std::string setup = prefix_ + "/drive_c/Setup/setup.exe";
        fs::create_directories(prefix_ + "/drive_c/Setup");
        BuildSetup(project, setup, {}, kWindowsEngine);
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
