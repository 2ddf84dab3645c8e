// The engine's run state on a project with features, install types and languages, and the recorder plug-in
// loaded as "Wizard": the commands' tests send through it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestPaths.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "platform/MessageQueue.h"
#include "project/Variables.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace tw::engine {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The recorder plug-in as built; the constructor copies it into the package's plug-in folder under
// the name Wizard.dll.
inline const std::string kRecorder = std::string(TW_BINARY_DIR) + "/plugins/recorder.dll";

// Main (required, size 100) with the sub-features A (20) and B (3); Hidden, whose condition is false;
// Extra without components. Install types Typical (Main), Never (condition false) and Custom (A, B).
inline const char* const kProject =
    "<tw2project><variables><var name='AppName' value='Demo'/><var name='Color' value='blue'/></variables>"
    "<packages><package filename='setup'><plugins><plugin id='Wizard'><config>"
    "<paramgroup name='Pages'><param name='First' value='Welcome'/><param name='Last' value='Done'/>"
    "</paramgroup><paramgroup name='Look'/></config><customconfig theme='dark'><page id='1'/></customconfig>"
    "</plugin></plugins></package></packages>"
    "<components><component id='c1' size='100'/><component id='c2' size='20'/><component id='c3' size='3'/>"
    "</components><features>"
    "<feature id='Main' name='Main of %AppName%' description='All of it' required='1'>"
    "<components><component id='c1'/></components><features>"
    "<feature id='A' name='A'><components><component id='c2'/></components></feature>"
    "<feature id='B' name='B'><components><component id='c3'/></components></feature></features></feature>"
    "<feature id='Hidden' condition='0'/><feature id='Extra' name='Extra'/></features>"
    "<installtypes><installtype id='Typical' name='Typical' default='1'><features><feature id='Main'/>"
    "</features></installtype><installtype id='Never' condition='0'/>"
    "<installtype id='Custom' name='Custom %AppName%' description='Pick' custom='1'><features>"
    "<feature id='A'/><feature id='B'/></features></installtype></installtypes>"
    "<languages><language lngid='ENU'/><language lngid='DEU'/></languages></tw2project>";

// Each test gets a temporary machine and a run state loaded from kProject, with the recorder as
// the package's only plug-in. Commands are sent to it through Send, and what it sends back is read
// through SentByRecorder.
class EngineCommands : public ::testing::Test {
protected:
    EngineCommands() {
        platform::SetMainThread();
        // The recorder's three file paths are set before the plug-in is loaded at the end of the
        // constructor. The destructor clears them so that no later test inherits them.
        test::SetProcessVariable("TW_RECORDER_LOG", machine.HostPath("recorder.log").c_str());
        test::SetProcessVariable("TW_RECORDER_SCRIPT", machine.HostPath("recorder.script").c_str());
        test::SetProcessVariable("TW_RECORDER_COMMANDS", machine.HostPath("recorder.commands").c_str());
        // The script's single line ties EV_SENDCOMMANDS to the commands file, which SentByRecorder
        // writes before dispatching that event.
        test::WriteHostFile(machine.HostPath("recorder.script"), "* EV_SENDCOMMANDS commands\n");
        state.Database.LoadFromText(kProject, "tw2project");
        // This global switch makes the condition='0' of Hidden and Never count, so both drop out.
        project::ConditionsEnabled = true;
        state.LanguageList = {{"ENU", "English"}, {"DEU", "Deutsch"}};
        // kProject declares one package, so index 0 is the only one.
        project::TtwPackage& package = (*state.Database.Packages)[0];
        package.TempPath = "C:\\Pkg\\";
        fs::create_directories(machine.HostPath("Pkg/plugins/0"));
        fs::copy_file(kRecorder, machine.HostPath("Pkg/plugins/0/Wizard.dll"));
        EXPECT_TRUE(state.Plugins.LoadPackagePlugins(package));
        EXPECT_EQ(state.Plugins.Count(), 1);
    }
    // The install log is a global, so it is reset here; otherwise a test that called EnableLog
    // would leave logging on for the next one.
    ~EngineCommands() override {
        install::InstallLog() = {};
        test::SetProcessVariable("TW_RECORDER_LOG", nullptr);
        test::SetProcessVariable("TW_RECORDER_SCRIPT", nullptr);
        test::SetProcessVariable("TW_RECORDER_COMMANDS", nullptr);
    }

    // Sends a command with the values as its input block and answers its result; `output` receives the
    // output block's parameters (integers as "i:N", booleans as "b:0/1").
    int32_t Send(int32_t sender, const std::string& command, const std::vector<plugins::TtwParamValue>& input,
                 Lines* output = nullptr) {
        // With no input values no block is made, and 0 is passed in its place. The output block is
        // always made and is destroyed after it is read.
        const int32_t in = input.empty() ? 0 : state.Blocks.CreateBlock(input);
        const int32_t out = state.Blocks.CreateBlock();
        const int32_t result =
            state.Plugins.Dispatch(sender, state.Messages.Register(command), in, out, true, false);
        if (output) *output = Read(out);
        state.Blocks.DestroyBlock(out);
        return result;
    }
    Lines Read(int32_t block) {
        Lines values;
        for (int i = 0; i < state.Blocks.GetCount(block); ++i) {
            // Type 1 is an integer and type 2 a boolean; any other type is kept as plain text. An
            // integer 5 reads as "i:5".
            const int type = int(state.Blocks.GetType(block, i));
            const std::string text = state.Blocks.GetString(block, i);
            values.push_back(type == 1 ? "i:" + text : type == 2 ? "b:" + text : text);
        }
        return values;
    }
    Lines RecorderLog() {
        Lines lines;
        std::istringstream in(test::ReadHostFile(machine.HostPath("recorder.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The recorder's lines about the commands it sent.
    Lines SentByRecorder(const std::string& commands) {
        test::WriteHostFile(machine.HostPath("recorder.commands"), commands);
        // The old log is removed so that only the lines of this dispatch are read back.
        fs::remove(machine.HostPath("recorder.log"));
        state.Plugins.Dispatch(0, state.Messages.Register("EV_SENDCOMMANDS"), 0, 0, false, true);
        Lines sent;
        for (const std::string& line : RecorderLog())
            if (line.starts_with("Wizard sent ")) sent.push_back(line.substr(12));
        return sent;
    }
    void EnableLog() {
        // LogValue reads from this name, so it must be set before logging starts.
        install::InstallLog().LogFileName = "C:\\Logs\\install.log";
        install::EnableLogging();
    }
    std::string LogValue(const std::string& section, const std::string& key) {
        // "(none)" marks a key or section the log does not have, distinguishing it from an empty
        // value.
        return system::ReadIniString(install::InstallLog().LogFileName, section, key, "(none)");
    }

    static constexpr int32_t kWizard = 1;
    // Members are destroyed in reverse order, so the run state and its loaded plug-in go before
    // the temporary machine that holds the plug-in's files.
    test::TempMachine machine;
    TtwRunState state;
};

} // namespace tw::engine
