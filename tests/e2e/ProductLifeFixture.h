// The fixture of the product-life tests: setups built from a project and run on a fresh emulated machine,
// their registered commands run as Windows would run them, and snapshots of the machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPaths.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"
#include "tools/ToolRunner.h"

namespace tw::e2e {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kUninstallKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A product with one component: a file in a subfolder, a registry value, an INI key, a shortcut and an
// environment variable, installed into a nested folder that the installation creates.
inline std::string DemoProject(const std::string& extraVariables = "") {
    return "<tw2project><variables><var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
           "<var name='AppVersion' value='1.0'/><var name='CompanyName' value='Korvane'/>"
           "<var name='InstallPath' value='C:\\Program Files\\Korvane\\Demo'/>"
           "<var name='Uninstall' value='1'/>"
           "<var name='DemoHome' value='%InstallPath%' type='envvar'/>" +
           extraVariables +
           "</variables><packages><package filename='setup' main='1'/></packages>"
           "<components><component id='Core'><files><file src='readme.txt' dst='readme.txt'/>"
           "<file src='tool.txt' dst='bin\\tool.txt'/></files>"
           "<registry><reg key='HKLM\\Software\\Korvane\\Demo' param='Path' "
           "value='%InstallPath%'/></registry>"
           "<inifiles><ini file='%InstallPath%\\demo.ini' section='Main' param='Path' value='%InstallPath%'/>"
           "</inifiles><shortcuts><shortcut name='%ProgramsMenu%\\Korvane\\Demo' "
           "cmdline='%InstallPath%\\readme.txt'/></shortcuts></component></components></tw2project>";
}

class ProductLife : public ::testing::Test {
protected:
    ~ProductLife() override {
        for (const auto& folder : folders_) test::RemoveTree(folder);
    }

    // Builds C:\Setup\<name> from the project and its files ("files/Core/readme.txt"); the recorder is
    // its plug-in when the project names it.
    void Build(const std::string& project, std::map<std::string, std::string> files = {},
               const std::string& name = "setup.exe", const Lines& options = {}) {
        const std::string folder = test::MakeTempFolder();
        folders_.push_back(folder);
        files["project.xml"] = project;
        files.try_emplace("files/Core/readme.txt", "hello");
        files.try_emplace("files/Core/tool.txt", "tool");
        test::WriteProjectFolder(folder, files);
        if (project.find("<plugin id='Recorder'/>") != std::string::npos) {
            fs::create_directories(folder + "/plugins/0");
            fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
        }
        fs::create_directories(machine.HostPath("Setup"));
        test::BuildSetup(folder, machine.HostPath("Setup/" + name), options, test::SetupEngine());
        fs::permissions(machine.HostPath("Setup/" + name), fs::perms::owner_exec, fs::perm_options::add);
    }

    // What the recorder plug-in does: its rules and the commands it sends.
    void Recorder(const std::string& rules, const std::string& commands = "") {
        test::WriteHostFile(machine.Folder() + "/recorder.script", rules);
        test::WriteHostFile(machine.Folder() + "/recorder.commands", commands);
    }

    // Runs a program of the machine (or of the other machine folder given) by its Windows path.
    test::ProgramResult RunOnMachine(const std::string& windowsPath, const Lines& arguments,
                                     const std::string& machineFolder = "") {
        const std::string on = machineFolder.empty() ? machine.Folder() : machineFolder;
        std::string relative = windowsPath.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::string host = on + "/drive_c/" + relative;
        if (fs::exists(host)) fs::permissions(host, fs::perms::owner_exec, fs::perm_options::add);
        return test::RunProgram(host, arguments,
                                {{"TARNWICK_MACHINE", on},
                                 {"TW_RECORDER_LOG", on + "/recorder.log"},
                                 {"TW_RECORDER_SCRIPT", machine.Folder() + "/recorder.script"},
                                 {"TW_RECORDER_COMMANDS", machine.Folder() + "/recorder.commands"},
                                 {"TARNWICK_FAULT", fault_}});
    }
    test::ProgramResult Install(const Lines& arguments = {"/s"}, const std::string& name = "setup.exe") {
        return RunOnMachine("C:\\Setup\\" + name, arguments);
    }

    // A registered command, split into the program and its arguments, as Windows would run it; with more
    // arguments after them.
    test::ProgramResult RunRegistered(const std::string& appID, const std::string& value,
                                      const Lines& more = {}, const std::string& machineFolder = "") {
        std::string command = system::ReadRegString(kUninstallKey + appID, value, "");
        if (!machineFolder.empty()) {
            command =
                test::RunTarnwick({"--machine", machineFolder, "reg", "query", kUninstallKey + appID, value})
                    .out;
            if (!command.empty() && command.back() == '\n') command.pop_back();
        }
        Lines words;
        for (std::size_t at = 0; at < command.size();) {
            if (command[at] == ' ') {
                ++at;
            } else if (command[at] == '"') {
                const std::size_t end = command.find('"', at + 1);
                words.push_back(command.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                const std::size_t end = std::min(command.find(' ', at), command.size());
                words.push_back(command.substr(at, end - at));
                at = end;
            }
        }
        if (words.empty()) return {};
        words.insert(words.end(), more.begin(), more.end());
        return RunOnMachine(words[0], Lines(words.begin() + 1, words.end()), machineFolder);
    }

    // The recorder's lines with the text.
    Lines Recorded(const std::string& text) {
        Lines lines;
        std::istringstream in(test::ReadHostFile(machine.Folder() + "/recorder.log"));
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) lines.push_back(line);
        return lines;
    }

    // A repair or an add/remove run started from the maintenance copy is handed to the setup file, which
    // goes on after the registered command has returned: it is done when it has unloaded its plug-ins too
    // and the temporary folders of both runs are gone.
    void WaitForTheHandedOverRun() {
        const fs::path temp = machine.HostPath("Documents and Settings/User/Local Settings/Temp");
        const auto done = [&] {
            return Recorded("EV_UNLOAD").size() >= 2 && (!fs::exists(temp) || fs::is_empty(temp));
        };
        // Minutes, not seconds: under the sanitizers on a busy machine a run takes that long.
        for (int i = 0; i < 18000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done());
    }

    // The maintenance copy deletes itself (and the folders left for it) after it has ended.
    void WaitUntilGone(const std::string& relative, const std::string& machineFolder = "") {
        const std::string host =
            machineFolder.empty() ? machine.HostPath(relative) : machineFolder + "/drive_c/" + relative;
        for (int i = 0; i < 1000 && fs::exists(host); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(host)) << relative;
    }

    std::string Snapshot() { return test::MachineSnapshot(machine.Folder()); }

    // The product as an engine from before the log's digest left it: no digest in the product's key and no
    // end record in the log, which is then read as it is. The log's text as it is left.
    std::string AsAnOlderEngineLeftIt(const std::string& appID, const std::string& logHostPath,
                                      const std::string& machineFolder = "") {
        const std::string endRecord = "[EndOfLog]\r\nComplete=1\r\n\r\n";
        std::string text = test::ReadHostFile(logHostPath);
        EXPECT_TRUE(text.ends_with(endRecord));
        text.erase(text.size() - std::min(text.size(), endRecord.size()));
        test::WriteHostFile(logHostPath, text);
        const std::string on = machineFolder.empty() ? machine.Folder() : machineFolder;
        EXPECT_EQ(
            test::RunTarnwick({"--machine", on, "reg", "delete", kUninstallKey + appID, "InstallLogDigest"})
                .exitCode,
            0);
        return text;
    }

    // A fresh machine of its own with the setup file of this one; its folder.
    std::string OtherMachine() {
        const std::string folder = test::MakeTempFolder();
        folders_.push_back(folder);
        const std::string other = folder + "/machine";
        EXPECT_EQ(test::RunTarnwick({"machine", "init", other}).exitCode, 0);
        fs::create_directories(other + "/drive_c/Setup");
        fs::copy_file(machine.HostPath("Setup/setup.exe"), other + "/drive_c/Setup/setup.exe");
        return other;
    }

    // Another machine on which the setup file installed silently, with the recorder's present rules
    // choosing the features; its folder.
    std::string FreshInstall() {
        const std::string other = OtherMachine();
        const test::ProgramResult result = RunOnMachine("C:\\Setup\\setup.exe", {"/s"}, other);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return other;
    }

    test::TempMachine machine;
    std::vector<std::string> folders_;
    std::string fault_; // the fault the next runs are told to inject, if any
};

// The sample product as the README packs it, its package body scrambled, around the engine as built (debug
// information included), written to `setup`.
inline void PackScrambledSample(const std::string& setup) {
    fs::create_directories(fs::path(setup).parent_path());
    const auto packed =
        test::RunProgram(test::PackProgram(), {TW_SOURCE_DIR "/examples/widget", setup, "--scramble",
                                               "--wizard", "console", "--engine", test::SetupEngine()});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    fs::permissions(setup, fs::perms::owner_exec, fs::perm_options::add);
}

// Three features, each with a component of its own: a file and an INI key, a file and a registry value
// that takes the variable Color, a file and a shortcut.
inline std::string FeaturesProject() {
    return "<tw2project><variables><var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
           "<var name='AppVersion' value='1.0'/><var name='CompanyName' value='Korvane'/>"
           "<var name='InstallPath' value='C:\\Program Files\\Korvane\\Demo'/><var name='Uninstall' "
           "value='1'/>"
           "<var name='Color' value='blue'/></variables>"
           "<packages><package filename='setup' main='1'><plugins><plugin id='Recorder'/></plugins></package>"
           "</packages><features><feature id='F1'><components><component id='Core'/></components></feature>"
           "<feature id='F2'><components><component id='Extra'/></components></feature>"
           "<feature id='F3'><components><component id='Docs'/></components></feature></features>"
           "<components><component id='Core'><files><file src='readme.txt' dst='readme.txt'/></files>"
           "<inifiles><ini file='%InstallPath%\\demo.ini' section='Main' param='Path' value='%InstallPath%'/>"
           "</inifiles></component>"
           "<component id='Extra'><files><file src='extra.txt' dst='extra\\extra.txt'/></files>"
           "<registry><reg key='HKLM\\Software\\Korvane\\Demo' param='Color' value='%Color%'/></registry>"
           "</component>"
           "<component id='Docs'><files><file src='guide.txt' dst='docs\\guide.txt'/></files>"
           "<shortcuts><shortcut name='%ProgramsMenu%\\Korvane\\Guide' "
           "cmdline='%InstallPath%\\docs\\guide.txt'/>"
           "</shortcuts></component></components></tw2project>";
}

inline const std::map<std::string, std::string> kFeatureFiles = {{"files/Extra/extra.txt", "extra"},
                                                                 {"files/Docs/guide.txt", "guide"}};

inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

} // namespace tw::e2e
