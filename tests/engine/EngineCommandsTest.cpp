// The engine's answers to the commands, sent by the engine itself, by a loaded plug-in (the recorder, through
// its function table) and from another thread, on a project with features, install types and languages.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "EngineCommandsFixture.h"
#include "TestPaths.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "package/Password.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "project/Variables.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "tarnwick/plugin.h"

namespace tw::engine {
namespace {

// Each row sends one command with the ID as its only input string, even when that ID is empty, and
// checks both the result and the whole output block. The DEU row shows what a language answers:
// its ID, its name and the ID of the next language, which is empty after the last one. An empty ID
// starts at the first language. "deu" finds DEU, so the lookup ignores case. Unknown IDs, and
// Hidden and Never as well, answer -1 with no output at all.
TEST_F(EngineCommands, WalkingTheLanguagesFeaturesAndInstallTypes) {
    // In the feature rows the fifth string is the parent and the sixth is the next feature of the
    // walk. Main leads to its children A and B, B leads to Extra, and Extra's empty next ends the
    // walk. An install type answers five strings, the last of which again names the next type.
    const struct {
        const char* command;
        std::string id;
        int32_t result;
        Lines output;
    } cases[] = {
        {"CM_GETLANGUAGE", "", 0, {"ENU", "English", "DEU"}},
        {"CM_GETLANGUAGE", "deu", 0, {"DEU", "Deutsch", ""}},
        {"CM_GETLANGUAGE", "FRA", -1, {}},
        {"CM_GETFEATURE", "", 0, {"Main", "Main of Demo", "All of it", "b:1", "", "A"}},
        {"CM_GETFEATURE", "A", 0, {"A", "A", "", "b:0", "Main", "B"}},
        {"CM_GETFEATURE", "B", 0, {"B", "B", "", "b:0", "Main", "Extra"}},
        {"CM_GETFEATURE", "Extra", 0, {"Extra", "Extra", "", "b:0", "", ""}},
        {"CM_GETFEATURE", "Hidden", -1, {}},
        {"CM_GETFEATURE", "Nope", -1, {}},
        {"CM_GETINSTALLTYPE", "", 0, {"Typical", "Typical", "", "b:0", "Custom"}},
        {"CM_GETINSTALLTYPE", "Custom", 0, {"Custom", "Custom Demo", "Pick", "b:1", ""}},
        {"CM_GETINSTALLTYPE", "Never", -1, {}},
        {"CM_GETINSTALLTYPE", "Nope", -1, {}},
    };
    for (const auto& c : cases) {
        // The trace names the failing row, since every row runs inside this one test.
        SCOPED_TRACE(std::string(c.command) + " " + c.id);
        // A fresh Lines for each row, so an answer left by the previous row cannot satisfy an
        // expected empty block.
        Lines output;
        EXPECT_EQ(Send(kWizard, c.command, {c.id}, &output), c.result);
        EXPECT_EQ(output, c.output);
    }
}

// Main's size is 123 and Custom's is 23. An unknown ID has size 0 rather than failing. The setup
// size stays 0 until an install type is selected.
TEST_F(EngineCommands, SelectionAndSizes) {
    Lines output;
    EXPECT_EQ(Send(0, "CM_GETFEATURESIZE", {"Main"}), 123);
    EXPECT_EQ(Send(0, "CM_GETFEATURESIZE", {"Nope"}), 0);
    EXPECT_EQ(Send(0, "CM_GETINSTALLTYPESIZE", {"Custom"}), 23);
    EXPECT_EQ(Send(0, "CM_GETINSTALLTYPESIZE", {"Nope"}), 0);
    EXPECT_EQ(Send(0, "CM_GETSETUPSIZE", {}), 0) << "nothing is selected yet";

    // Selecting Typical makes it the database's current type and the setup size 123. Never and
    // Nope both answer -1 and leave Typical current.
    EXPECT_EQ(Send(0, "CM_SETINSTALLTYPE", {"Typical"}), 0);
    EXPECT_EQ(state.Database.InstallTypes->Current->ID, "Typical");
    EXPECT_EQ(Send(0, "CM_GETSETUPSIZE", {}), 123);
    EXPECT_EQ(Send(0, "CM_SETINSTALLTYPE", {"Never"}), -1);
    EXPECT_EQ(Send(0, "CM_SETINSTALLTYPE", {"Nope"}), -1);
    EXPECT_EQ(state.Database.InstallTypes->Current->ID, "Typical");

    // Turning B off takes its size out of the setup: 123 - 3 = 120, where 3 is B's own size, which
    // the plug-in test reads back. Its parent Main then reports state 2, and 1 once B is on again.
    EXPECT_EQ(Send(kWizard, "CM_SETFEATURESTATE", {"B", int32_t(0)}), 0);
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESTATE", {"B"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESTATE", {"Main"}), 2);
    EXPECT_EQ(Send(0, "CM_GETSETUPSIZE", {}), 120);
    // The state may come as the text "1" instead of an int32_t.
    EXPECT_EQ(Send(kWizard, "CM_SETFEATURESTATE", {"B", "1"}), 0) << "a number given as text";
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESTATE", {"Main"}), 1);
    // An unknown feature cannot be set (-1), yet reading its state answers 0, not -1.
    EXPECT_EQ(Send(kWizard, "CM_SETFEATURESTATE", {"Nope", int32_t(1)}), -1);
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESTATE", {"Nope"}), 0);
    // B is listed once although its state was set twice. Nope, whose change failed, is not listed.
    EXPECT_EQ(std::vector<std::string>(state.Database.ChangedFeatures.begin(),
                                       state.Database.ChangedFeatures.end()),
              Lines{"B"});
    // Each change is also announced to the plug-in, and the announcement is the last line of the
    // recorder's log.
    EXPECT_NE(RecorderLog().back().find("EV_FEATURESTATECHANGED"), std::string::npos);
}

// Variable names ignore case: Shape is set and then read back as shape. PARSETEXT replaces each
// %name% with its value; Color and AppName come from the fixture's project.
TEST_F(EngineCommands, VariablesTextsExpressionsAndActions) {
    Lines output;
    EXPECT_EQ(Send(0, "CM_SETVARIABLE", {"Shape", "round"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_GETVARIABLE", {"shape"}, &output), 0);
    EXPECT_EQ(output, Lines{"round"});
    EXPECT_EQ(Send(kWizard, "CM_PARSETEXT", {"%Color% %Shape% of %AppName%"}, &output), 0);
    EXPECT_EQ(output, Lines{"blue round of Demo"});
    // The calculations take the text and an int32_t 0. CALCEXPRESSION writes its value as one
    // output string, while CALCBOOLEXPRESSION answers 1 or 0 as its result and writes nothing.
    EXPECT_EQ(Send(kWizard, "CM_CALCEXPRESSION", {"6 * 7", int32_t(0)}, &output), 0);
    EXPECT_EQ(output, Lines{"42"});
    EXPECT_EQ(Send(kWizard, "CM_CALCBOOLEXPRESSION", {"'%Color%' = 'blue'", int32_t(0)}), 1);
    EXPECT_EQ(Send(kWizard, "CM_CALCBOOLEXPRESSION", {"0", int32_t(0)}), 0);
    // CALCACTIONS writes the value of the return action as its output string. An empty actions tag
    // still writes one empty string.
    EXPECT_EQ(Send(kWizard, "CM_CALCACTIONS", {"<actions><return expression='2 + 3'/></actions>", int32_t(0)},
                   &output),
              0);
    EXPECT_EQ(output, Lines{"5"});
    EXPECT_EQ(Send(kWizard, "CM_CALCACTIONS", {"<actions/>", int32_t(0)}, &output), 0);
    EXPECT_EQ(output, Lines{""});
}

// An expression that calls a function the evaluator does not know shows a box with the expression
// error caption. It then throws TtwSilentAbort out through Send instead of returning a result.
TEST_F(EngineCommands, ABadExpressionShowsItsErrorAndAbortsSilently) {
    EXPECT_THROW(Send(kWizard, "CM_CALCEXPRESSION", {"Lengthx(1)", int32_t(0)}), script::TtwSilentAbort);
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, script::ExpressionErrorCaption);
}

// SETLANGUAGE stores the ID in LangID and tells the plug-in through EV_LANGUAGECHANGED. An unknown
// language answers 1, unlike GETLANGUAGE's -1, and leaves DEU in place.
TEST_F(EngineCommands, LanguagesAndPasswords) {
    EXPECT_EQ(Send(kWizard, "CM_SETLANGUAGE", {"DEU"}), 0);
    EXPECT_EQ(project::GetVariable(&state.Database, "LangID", ""), "DEU");
    EXPECT_EQ(RecorderLog().back(), "Wizard 6 EV_LANGUAGECHANGED s:\"DEU\"");
    EXPECT_EQ(Send(kWizard, "CM_SETLANGUAGE", {"FRA"}), 1);
    EXPECT_EQ(project::GetVariable(&state.Database, "LangID", ""), "DEU");

    // Without a PswCheckHash any password is stored, and CM_ISPASSWORDVALID answers 0, meaning
    // valid.
    EXPECT_EQ(Send(kWizard, "CM_SETPASSWORD", {"secret"}), 0) << "a project without a password";
    EXPECT_EQ(state.Database.Password, "secret");
    EXPECT_EQ(Send(kWizard, "CM_ISPASSWORDVALID", {}), 0);
    // Once the hash of "right" is set, the stored "secret" answers 1. A wrong password is refused
    // with 1 and not stored, while "right" is stored and valid again.
    project::SetVariable(&state.Database, "PswCheckHash", package::PasswordCheckHash("right"));
    EXPECT_EQ(Send(kWizard, "CM_ISPASSWORDVALID", {}), 1);
    EXPECT_EQ(Send(kWizard, "CM_SETPASSWORD", {"wrong"}), 1);
    EXPECT_EQ(state.Database.Password, "secret");
    EXPECT_EQ(Send(kWizard, "CM_SETPASSWORD", {"right"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_ISPASSWORDVALID", {}), 0);
}

// Each row names its sender, because the configuration read is the sending plug-in's own.
// kWizard's configuration has the groups Pages and Look, while the engine (0) and sender 7 find
// none. Group and parameter names ignore case. A parameter that is not found answers the third
// input as its default. Every row answers 0, whether found or not.
TEST_F(EngineCommands, ThePluginsConfiguration) {
    const struct {
        int32_t sender;
        const char* command;
        std::vector<plugins::TtwParamValue> input;
        Lines output;
    } cases[] = {
        {kWizard, "CM_GETPCPARAM", {"pages", "first", "x"}, {"Welcome"}},
        {kWizard, "CM_GETPCPARAM", {"Pages", "Middle", "x"}, {"x"}},
        {kWizard, "CM_GETPCPARAM", {"Nope", "First", "x"}, {"x"}},
        {0, "CM_GETPCPARAM", {"Pages", "First", "x"}, {"x"}},
        {kWizard, "CM_GETPCGROUPNAMES", {}, {"Pages", "Look"}},
        {0, "CM_GETPCGROUPNAMES", {}, {}},
        {kWizard, "CM_GETPCPARAMNAMES", {"Pages"}, {"First", "Last"}},
        {kWizard, "CM_GETPCPARAMNAMES", {"Look"}, {}},
        {kWizard, "CM_GETPCPARAMNAMES", {"Nope"}, {}},
        {7, "CM_GETPCPARAMNAMES", {"Pages"}, {}},
        {0, "CM_GETPCCUSTOMCONFIG", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.sender));
        Lines output;
        EXPECT_EQ(Send(c.sender, c.command, c.input, &output), 0);
        EXPECT_EQ(output, c.output);
    }
    // kWizard's custom configuration comes back as one string of XML whose root tag is
    // customconfig, holding the theme attribute and a page element.
    Lines output;
    EXPECT_EQ(Send(kWizard, "CM_GETPCCUSTOMCONFIG", {}, &output), 0);
    ASSERT_EQ(output.size(), 1u);
    // The text is parsed to read the root's name; the substring checks then look for the attribute
    // and the child.
    xml::TXMLTag tag;
    tag.LoadFromText(output[0]);
    EXPECT_EQ(tag.Name(), "customconfig");
    EXPECT_NE(output[0].find("theme=\"dark\""), std::string::npos);
    EXPECT_NE(output[0].find("<page id=\"1\"/>"), std::string::npos);
}

// A plug-in registers a function by name and argument count and gets a positive ID. The same name
// in other case with the same count answers 0, and a new count gets a new, higher ID. A built-in's
// name answers 0, as does any registration sent by the engine. A count of -1 is accepted.
TEST_F(EngineCommands, RegisteringFunctions) {
    const int32_t id = Send(kWizard, "CM_REGISTERFUNCTION", {"Twice", int32_t(1)});
    EXPECT_GT(id, 0);
    EXPECT_EQ(Send(kWizard, "CM_REGISTERFUNCTION", {"twice", int32_t(1)}), 0) << "registered already";
    EXPECT_GT(Send(kWizard, "CM_REGISTERFUNCTION", {"Twice", int32_t(2)}), id) << "another count";
    EXPECT_EQ(Send(kWizard, "CM_REGISTERFUNCTION", {"Length", int32_t(1)}), 0) << "a built-in";
    EXPECT_EQ(Send(0, "CM_REGISTERFUNCTION", {"Mine", int32_t(1)}), 0) << "the engine is no plug-in";
    EXPECT_EQ(Send(kWizard, "CM_REGISTERFUNCTION", {"Any", int32_t(-1)}) > 0, true);
    // The new function calls back into the plug-in with EV_CALCFUNCTION.
    test::WriteHostFile(machine.HostPath("recorder.script"), "* EV_CALCFUNCTION answer 1\n");
    // The recorder is told to answer EV_CALCFUNCTION with 1. Evaluating Twice with one argument
    // then reaches the one-argument registration, and the event carries its ID, the name, the
    // count 1, an int 0 and the argument as a string.
    script::EvaluateExpression(&state.Database, 0, "Twice('x')");
    EXPECT_EQ(RecorderLog().back(),
              "Wizard 19 EV_CALCFUNCTION i:" + std::to_string(id) + " s:\"Twice\" i:1 i:0 s:\"x\"");
}

TEST_F(EngineCommands, TheInstallLog) {
    // Before EnableLog no log is active, and both log commands still answer 0.
    EXPECT_EQ(Send(0, "CM_ADDLOGRECORD", {"S", "k=v"}), 0);
    EXPECT_EQ(Send(0, "CM_DELETELOGRECORD", {"S", "k"}), 0) << "no log is active";
    EnableLog();
    // Section and record are both expanded, and a record is split at its first '=': %Color%=a=b
    // becomes key blue with value a=b. A record without '=' becomes a key with an empty value.
    // LogValue answers "(none)" for a key that is not there.
    EXPECT_EQ(Send(kWizard, "CM_ADDLOGRECORD", {"Run.%AppName%", "%Color%=a=b"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_ADDLOGRECORD", {"Run.Demo", "alone"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_ADDLOGRECORD", {"Other", "x=1"}), 0);
    EXPECT_EQ(LogValue("Run.Demo", "blue"), "a=b");
    EXPECT_EQ(LogValue("Run.Demo", "alone"), "");
    // Deleting blue leaves alone in place, while deleting with an empty key clears what is left of
    // the section.
    EXPECT_EQ(Send(kWizard, "CM_DELETELOGRECORD", {"Run.Demo", "blue"}), 1);
    EXPECT_EQ(LogValue("Run.Demo", "blue"), "(none)");
    EXPECT_EQ(LogValue("Run.Demo", "alone"), "");
    EXPECT_EQ(Send(kWizard, "CM_DELETELOGRECORD", {"Run.Demo", ""}), 1);
    EXPECT_EQ(LogValue("Run.Demo", "alone"), "(none)");
    // An empty section name answers 0. The delete takes %AppName% literally, so the section it
    // names is not Run.Demo. Other keeps its record throughout.
    EXPECT_EQ(Send(kWizard, "CM_DELETELOGRECORD", {"", "x"}), 0);
    EXPECT_EQ(Send(kWizard, "CM_DELETELOGRECORD", {"%AppName%", ""}), 1) << "not expanded";
    EXPECT_EQ(LogValue("Other", "x"), "1");

    // The script function LogOperation writes into the same active log.
    script::EvaluateExpression(&state.Database, 0, "LogOperation('Script', 'when', 'now')");
    EXPECT_EQ(LogValue("Script", "when"), "now");
}

TEST_F(EngineCommands, ControllingTheInstallation) {
    // Suspensions nest: two CM_SUSPENDINSTALL need two resumes, counted by the install thread. The
    // script functions SuspendInstall and ResumeInstall move the same counter, which stops at 0.
    EXPECT_EQ(Send(kWizard, "CM_SUSPENDINSTALL", {}), 0);
    EXPECT_EQ(Send(kWizard, "CM_SUSPENDINSTALL", {}), 0);
    EXPECT_EQ(state.InstallThread.SuspendCount(), 2);
    EXPECT_EQ(Send(kWizard, "CM_RESUMEINSTALL", {}), 0);
    EXPECT_EQ(state.InstallThread.SuspendCount(), 1);
    script::EvaluateExpression(&state.Database, 0, "ResumeInstall");
    script::EvaluateExpression(&state.Database, 0, "ResumeInstall");
    EXPECT_EQ(state.InstallThread.SuspendCount(), 0) << "resuming a running thread changes nothing";
    script::EvaluateExpression(&state.Database, 0, "SuspendInstall");
    EXPECT_EQ(state.InstallThread.SuspendCount(), 1);

    // Aborting sets the run state's flag and passes EV_ABORTINSTALL on to the plug-in. The flag is
    // then cleared again, so the script function AbortInstall, which returns an empty string, is
    // seen to set it by itself.
    EXPECT_EQ(Send(0, "CM_ABORTINSTALL", {}), 0);
    EXPECT_TRUE(state.Aborted);
    EXPECT_EQ(RecorderLog().back(), "Wizard 21 EV_ABORTINSTALL");
    state.Aborted = false;
    EXPECT_EQ(script::EvaluateExpression(&state.Database, 0, "AbortInstall"), "");
    EXPECT_TRUE(state.Aborted);

    // The icon command answers a nonzero handle, and the handles for 1 and 0 differ.
    EXPECT_NE(Send(0, "CM_GETINSTALLICON", {int32_t(1)}), 0);
    EXPECT_NE(Send(0, "CM_GETINSTALLICON", {int32_t(1)}), Send(0, "CM_GETINSTALLICON", {int32_t(0)}));
}

TEST_F(EngineCommands, ACommandLetsTheMainWindowAnswerWhatWaits) {
    // A page waiting for keys sends commands now and then; a session end queued meanwhile is answered.
    bool answered = false;
    // Sending a command runs what is queued for the main thread, so the posted task has run by the
    // time Send returns.
    platform::PostToMainThread([&] { answered = true; });
    Send(kWizard, "CM_GETVARIABLE", {"AppName"});
    EXPECT_TRUE(answered);
}

// The worker waits while the install thread is suspended. The main thread yields until the worker
// has started and checks that it has not passed the wait. It then resumes through the command, and
// join returns only after the wait has let the worker through.
TEST_F(EngineCommands, TheInstallationThreadWaitsWhileSuspended) {
    state.InstallThread.Suspend();
    std::atomic<bool> reached = false, passed = false;
    std::thread worker([&] {
        reached = true;
        state.InstallThread.WaitWhileSuspended();
        passed = true;
    });
    while (!reached) std::this_thread::yield();
    EXPECT_FALSE(passed);
    Send(kWizard, "CM_RESUMEINSTALL", {});
    worker.join();
    EXPECT_TRUE(passed);
}

TEST_F(EngineCommands, BadInput) {
    Lines output;
    // A missing input block reads as an empty variable name, giving one empty string and result 0.
    // Inputs after the first are ignored.
    EXPECT_EQ(Send(kWizard, "CM_GETVARIABLE", {}, &output), 0) << "no input block";
    EXPECT_EQ(output, Lines{""});
    EXPECT_EQ(Send(kWizard, "CM_GETVARIABLE", {"Color", "extra", int32_t(3)}, &output), 0);
    EXPECT_EQ(output, Lines{"blue"});
    // An int32_t where an ID belongs finds no feature, so the size is 0. Without input, the
    // commands that read answer 0 and those that set answer -1.
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESIZE", {int32_t(5)}), 0) << "a number where an ID belongs";
    EXPECT_EQ(Send(kWizard, "CM_GETFEATURESTATE", {}), 0);
    EXPECT_EQ(Send(kWizard, "CM_SETFEATURESTATE", {}), -1);
    EXPECT_EQ(Send(kWizard, "CM_SETINSTALLTYPE", {}), -1);
    EXPECT_EQ(Send(kWizard, "CM_GETINSTALLTYPESIZE", {}), 0);
    // A block number that names no block reads as empty; an output block of 0 takes nothing.
    EXPECT_EQ(state.Plugins.Dispatch(kWizard, CM_GETLANGUAGE, 9999, 0, true, false), 0);
    EXPECT_EQ(state.Plugins.Dispatch(kWizard, CM_GETLANGUAGE, 0, 9998, false, false), 0);

    // Numbers outside the commands travel to the plug-ins.
    for (int32_t number : {CM_ABORTINSTALL - 1, CM_GETINSTALLTYPESIZE + 1}) {
        state.Plugins.Dispatch(0, number, 0, 0, false, false);
        EXPECT_EQ(RecorderLog().back(),
                  "Wizard " + std::to_string(number) + " " + state.Messages.NameOf(number));
    }
}

TEST_F(EngineCommands, TheInputBlockIsFreedWhenAskedAndTheOutputBlockStays) {
    const int32_t input = state.Blocks.CreateBlock({"Color"});
    const int32_t output = state.Blocks.CreateBlock();
    // With the free flag set, the input block is emptied after the command, and the output block
    // is left for the caller to read.
    EXPECT_EQ(state.Plugins.Dispatch(0, CM_GETVARIABLE, input, output, true, false), 0);
    EXPECT_EQ(state.Blocks.GetCount(input), 0);
    EXPECT_EQ(state.Blocks.GetString(output, 0), "blue");
    const int32_t kept = state.Blocks.CreateBlock({"Color"});
    // Without the flag the input keeps its one string, and the second answer is appended after the
    // first, so the output holds blue twice.
    state.Plugins.Dispatch(0, CM_GETVARIABLE, kept, output, false, false);
    EXPECT_EQ(state.Blocks.GetCount(kept), 1);
    EXPECT_EQ(Read(output), (Lines{"blue", "blue"})) << "answers are appended";
}

TEST_F(EngineCommands, TheScriptFunctionSendsWithTheEngineAsSender) {
    // The script's SendMessage takes the command's name, an input block made by CreateParams, an
    // output block or 0, and two more numbers. It sends with the engine as sender and returns the
    // result as text: 0 for the first two calls and 123 for Main's size.
    EXPECT_EQ(
        script::EvaluateExpression(
            &state.Database, 0, "SendMessage('CM_SETVARIABLE', CreateParams('Made', 'by script'), 0, 0, 1)"),
        "0");
    EXPECT_EQ(project::GetVariable(&state.Database, "Made", ""), "by script");
    EXPECT_EQ(
        script::EvaluateExpression(&state.Database, 0,
                                   "SendMessage('CM_GETPCPARAM', CreateParams('Pages', 'First', 'none'), "
                                   "CreateParamsBlock, 0, 1)"),
        "0");
    EXPECT_EQ(script::EvaluateExpression(&state.Database, 0,
                                         "SendMessage('CM_GETFEATURESIZE', CreateParams('Main'), 0, 0, 1)"),
              "123");
}

TEST_F(EngineCommands, ACommandFromAnotherThreadIsAnsweredOnTheMainThread) {
    const TtwStartupInfo engine = plugins::EngineStartupInfo();
    std::atomic<bool> done = false;
    std::string answer;
    int32_t result = -5;
    // The worker uses the engine's own function table, as a plug-in would, and blocks in
    // SendMessageByName until the answer is ready. Meanwhile the main thread waits for and
    // processes messages, which is where the command is answered. result starts at -5 so that a
    // send that never finished would show.
    std::thread worker([&] {
        const int32_t input = engine.CreateParamsBlock();
        engine.AddParamStr(input, "Color");
        const int32_t output = engine.CreateParamsBlock();
        result = engine.SendMessageByName(kWizard, "CM_GETVARIABLE", input, output, 0, 1);
        answer = engine.GetParamStr(output, 0);
        done = true;
        // The empty task wakes the main thread's wait at once instead of letting it run to its
        // limit.
        platform::PostToMainThread([] {});
    });
    while (!done) platform::WaitForMessages(1000), platform::ProcessMessages();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(answer, "blue");
}

// Every command once from the plug-in, through its function table, with its answer as the plug-in reads it.
TEST_F(EngineCommands, ThePluginSendsEveryCommand) {
    // The log is enabled first so that the two log commands at the end act on a log.
    EnableLog();
    // Each script line is one command for the recorder to send, with s: strings and i: numbers,
    // and \s stands for a space inside a string. noinput, badinput and nooutput vary the blocks;
    // the first two still read as an empty variable name. Each answer comes back as the command,
    // its result and the output as the plug-in read it.
    const Lines sent = SentByRecorder("CM_ABORTINSTALL\n"
                                      "CM_SUSPENDINSTALL\n"
                                      "CM_RESUMEINSTALL\n"
                                      "CM_PARSETEXT s:%Color%\\sthing\n"
                                      "CM_GETLANGUAGE s:\n"
                                      "CM_GETLANGUAGE s:XXX\n"
                                      "CM_SETLANGUAGE s:DEU\n"
                                      "CM_SETLANGUAGE s:XXX\n"
                                      "CM_SETVARIABLE s:Shape s:square\n"
                                      "CM_GETVARIABLE s:Shape\n"
                                      "CM_GETVARIABLE noinput\n"
                                      "CM_GETVARIABLE badinput\n"
                                      "CM_GETFEATURE s:A\n"
                                      "CM_GETFEATURE s:XXX\n"
                                      "CM_SETFEATURESTATE s:A i:1\n"
                                      "CM_GETFEATURESTATE s:A\n"
                                      "CM_SETFEATURESTATE s:XXX i:1\n"
                                      "CM_GETINSTALLTYPE s:Custom\n"
                                      "CM_GETINSTALLTYPE s:XXX\n"
                                      "CM_SETINSTALLTYPE s:Typical\n"
                                      "CM_SETINSTALLTYPE s:XXX\n"
                                      "CM_SETPASSWORD s:pw\n"
                                      "CM_GETPCPARAM s:Pages s:Last s:none\n"
                                      "CM_GETPCGROUPNAMES\n"
                                      "CM_GETPCPARAMNAMES s:Pages\n"
                                      "CM_GETPCCUSTOMCONFIG nooutput\n"
                                      "CM_CALCEXPRESSION s:1+1 i:0\n"
                                      "CM_CALCBOOLEXPRESSION s:1 i:0\n"
                                      "CM_REGISTERFUNCTION s:Triple i:1\n"
                                      "CM_REGISTERFUNCTION s:Triple i:1\n"
                                      "CM_ADDLOGRECORD s:Plugin s:key=value\n"
                                      "CM_GETINSTALLICON i:1\n"
                                      "CM_ISPASSWORDVALID\n"
                                      "CM_CALCACTIONS s:<actions><return\\sexpression='7'/></actions> i:0\n"
                                      "CM_GETFEATURESIZE s:B\n"
                                      "CM_GETSETUPSIZE\n"
                                      "CM_DELETELOGRECORD s:Plugin s:key\n"
                                      "CM_GETINSTALLTYPESIZE s:Typical\n");
    // Two answers are compared with values the engine itself gives: the ID of the registered
    // Triple and the icon's handle. The second Triple answers 0. B's size is 3, and the setup size
    // is 123 once Typical is selected. The custom configuration, sent without an output block,
    // shows no output.
    EXPECT_EQ(
        sent,
        (Lines{
            "CM_ABORTINSTALL = 0 ->",
            "CM_SUSPENDINSTALL = 0 ->",
            "CM_RESUMEINSTALL = 0 ->",
            "CM_PARSETEXT = 0 -> s:\"blue thing\"",
            "CM_GETLANGUAGE = 0 -> s:\"ENU\" s:\"English\" s:\"DEU\"",
            "CM_GETLANGUAGE = -1 ->",
            "CM_SETLANGUAGE = 0 ->",
            "CM_SETLANGUAGE = 1 ->",
            "CM_SETVARIABLE = 0 ->",
            "CM_GETVARIABLE = 0 -> s:\"square\"",
            "CM_GETVARIABLE = 0 -> s:\"\"",
            "CM_GETVARIABLE = 0 -> s:\"\"",
            "CM_GETFEATURE = 0 -> s:\"A\" s:\"A\" s:\"\" b:0 s:\"Main\" s:\"B\"",
            "CM_GETFEATURE = -1 ->",
            "CM_SETFEATURESTATE = 0 ->",
            "CM_GETFEATURESTATE = 1 ->",
            "CM_SETFEATURESTATE = -1 ->",
            "CM_GETINSTALLTYPE = 0 -> s:\"Custom\" s:\"Custom Demo\" s:\"Pick\" b:1 s:\"\"",
            "CM_GETINSTALLTYPE = -1 ->",
            "CM_SETINSTALLTYPE = 0 ->",
            "CM_SETINSTALLTYPE = -1 ->",
            "CM_SETPASSWORD = 0 ->",
            "CM_GETPCPARAM = 0 -> s:\"Done\"",
            "CM_GETPCGROUPNAMES = 0 -> s:\"Pages\" s:\"Look\"",
            "CM_GETPCPARAMNAMES = 0 -> s:\"First\" s:\"Last\"",
            "CM_GETPCCUSTOMCONFIG = 0 ->",
            "CM_CALCEXPRESSION = 0 -> s:\"2\"",
            "CM_CALCBOOLEXPRESSION = 1 ->",
            "CM_REGISTERFUNCTION = " + std::to_string(state.Evaluator.FindFunction("Triple", 1)->ID) + " ->",
            "CM_REGISTERFUNCTION = 0 ->",
            "CM_ADDLOGRECORD = 0 ->",
            "CM_GETINSTALLICON = " + std::to_string(EngineIconHandle(true)) + " ->",
            "CM_ISPASSWORDVALID = 0 ->",
            "CM_CALCACTIONS = 0 -> s:\"7\"",
            "CM_GETFEATURESIZE = 3 ->",
            "CM_GETSETUPSIZE = 123 ->",
            "CM_DELETELOGRECORD = 1 ->",
            "CM_GETINSTALLTYPESIZE = 123 ->",
        }));
    // Abort comes first, yet every later command is still answered. The flag stays set, the
    // suspend and the resume cancel out, and pw is stored because the project has no check hash.
    EXPECT_TRUE(state.Aborted);
    EXPECT_EQ(state.InstallThread.SuspendCount(), 0);
    EXPECT_EQ(state.Database.Password, "pw");
}

} // namespace
} // namespace tw::engine
