// Loading plug-ins from a package's folders and dispatching messages to them, with the recorder plug-in
// on a fresh machine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "TestPaths.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "plugins/TWMessages.h"
#include "plugins/TWPlugins.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"

namespace tw::plugins {
namespace {

namespace fs = std::filesystem;

// Both libraries come from the build tree: the recorder logs each message it receives and follows
// a rule script, while the other serves no plug-in definition.
const std::string kRecorder = std::string(TW_BINARY_DIR) + "/plugins/recorder.dll";
const std::string kNotAPlugin = std::string(TW_BINARY_DIR) + "/plugins/notaplugin.dll";

class PluginList : public test::ScriptFixture {
protected:
    // The recorder finds its log and its rule script through these process variables, so they must
    // point into this test's machine before any library loads; an empty script is written so that
    // one always exists.
    PluginList() {
        platform::SetMainThread();
        test::SetProcessVariable("TW_RECORDER_LOG", machine.HostPath("recorder.log").c_str());
        test::SetProcessVariable("TW_RECORDER_SCRIPT", machine.HostPath("recorder.script").c_str());
        Script("");
        InstallSendMessageFunction(evaluator, list);
        evaluator.SetMessenger(&list);
        SetActivePluginList(&list);
    }
    // Undoes the constructor, so the next test starts with no active list and no recorder paths.
    ~PluginList() override {
        SetActivePluginList(nullptr);
        test::SetProcessVariable("TW_RECORDER_LOG", nullptr);
        test::SetProcessVariable("TW_RECORDER_SCRIPT", nullptr);
    }

    void Script(const std::string& rules) { test::WriteHostFile(machine.HostPath("recorder.script"), rules); }
    // A copy of a test library at C:\Pkg\plugins\<folder>\<name>.dll.
    void Place(const std::string& library, int folder, const std::string& name) {
        // Ends up as C:\Pkg\plugins\<folder>\<name>.dll on the machine, the path the tests assert
        // for loaded libraries; an existing copy is overwritten.
        const std::string target =
            machine.HostPath("Pkg/plugins/" + std::to_string(folder) + "/" + name + ".dll");
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    }
    // The project with one package at C:\Pkg\, its plug-in definitions and event handlers.
    project::TtwPackage& Load(const std::string& definitions, const std::string& events = "") {
        // Each call replaces the whole project: the plug-in definitions go into a single package
        // named setup, and the handlers into the project's events.
        database.LoadFromText("<tw2project><packages><package filename='setup'><plugins>" + definitions +
                                  "</plugins></package></packages><events>" + events +
                                  "</events></tw2project>",
                              "tw2project");
        // TempPath is set to C:\Pkg\, the folder that Place fills, because the plug-in libraries
        // are looked for beneath it.
        project::TtwPackage& package = (*database.Packages)[0];
        package.TempPath = "C:\\Pkg\\";
        return package;
    }
    // The recorder's log, one entry per line: plug-in name, message number, message name and any
    // parameters.
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadHostFile(machine.HostPath("recorder.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void ClearLog() { fs::remove(machine.HostPath("recorder.log")); }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int i = 0; i < list.Count(); ++i) names.push_back(list[i].Name());
        return names;
    }
    // Registering a name that is already known returns its number, so repeated calls reach the
    // same message; no parameter blocks are passed, and the flag chooses between stopping at the
    // first answer and delivering to all.
    int32_t Broadcast(const char* name, bool broadcast) {
        return list.Dispatch(0, messages.Register(name), 0, 0, false, broadcast);
    }

    test::TempMachine machine;
    TMessageStore messages;
    // Declared after messages, which it is built with, so it is constructed after messages and
    // destroyed before it.
    TPluginList list{blocks, messages, database};
};

using Lines = std::vector<std::string>;

// Folder 0 holds, in name order, a library that serves no plug-in, two recorder copies and a text
// file; the first serving library ends the search for Wizard, and Second comes from folder 1.
TEST_F(PluginList, TheFirstLibraryThatServesADefinitionIsLoadedAndTold) {
    Place(kNotAPlugin, 0, "aaa");
    Place(kRecorder, 0, "Wizard");
    Place(kRecorder, 0, "zzz");
    test::WriteHostFile(machine.HostPath("Pkg/plugins/0/text.dll"), "not a library");
    Place(kRecorder, 1, "Second");
    ASSERT_TRUE(list.LoadPackagePlugins(Load("<plugin id='Wizard'/><plugin id='Second'/>")));
    EXPECT_EQ(Names(), (Lines{"Wizard", "Second"}));
    // Plug-in numbers start at 1 and follow the loading order.
    EXPECT_EQ(list[0].PluginID, 1);
    EXPECT_EQ(list[1].PluginID, 2);
    // Each plug-in is told EV_LOAD (1) and then EV_LANGUAGECHANGED (6), with the language as a
    // string, before the next one loads.
    EXPECT_EQ(Log(), (Lines{"Wizard 1 EV_LOAD", "Wizard 6 EV_LANGUAGECHANGED s:\"ENU\"", "Second 1 EV_LOAD",
                            "Second 6 EV_LANGUAGECHANGED s:\"ENU\""}));
    // The skipped files raise no message box.
    EXPECT_TRUE(platform::ReadMessageBoxTranscript().empty());
}

// Wizard's only library serves nothing, so loading stops with an error box and Second, although
// servable, is never loaded.
TEST_F(PluginList, ADefinitionThatNoLibraryServesStopsTheLoading) {
    Place(kNotAPlugin, 0, "Wizard");
    Place(kRecorder, 1, "Second");
    EXPECT_FALSE(list.LoadPackagePlugins(Load("<plugin id='Wizard'/><plugin id='Second'/>")));
    EXPECT_EQ(list.Count(), 0);
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Cannot load \"Wizard\" plug-in.");
}

// LoadPlugin reports whether the definition was served separately from whether a plug-in was kept:
// a different info value, an EV_LOAD answer of 1 or a false condition each leave the list empty,
// and only the info value also counts as not served.
TEST_F(PluginList, DefinitionsServedWithoutAPlugin) {
    const struct {
        const char* script;
        const char* condition;
        bool loaded;
        bool served;
    } cases[] = {
        {"* GetPluginInfo engine 0x40000", "", true, true},
        {"* GetPluginInfo engine 0x40001", "", false, false},
        {"* EV_LOAD answer 1", "", false, true},
        {"", "0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " condition " + c.condition);
        Script(c.script);
        // The recorder reads its script once per load of its library, so each case loads a fresh copy.
        const std::string name = "W" + std::to_string(&c - cases);
        Place(kRecorder, 0, name);
        project::TtwPackage& package = Load("<plugin id='" + name + "' condition='" + c.condition + "'/>");
        EXPECT_EQ(list.LoadPlugin(package, "C:\\Pkg\\plugins\\0\\" + name + ".dll"), c.served);
        EXPECT_EQ(list.Count(), c.loaded ? 1 : 0);
        // Emptied so that each case counts only its own plug-in.
        list.UnloadAll();
    }
}

// With debugdll, only that file is tried, although the copy in folder 0 would also serve Wizard.
TEST_F(PluginList, ADebugLibraryIsTheOnlyOneTried) {
    Place(kRecorder, 0, "Wizard");
    Place(kRecorder, 5, "Wizard");
    ASSERT_TRUE(
        list.LoadPackagePlugins(Load("<plugin id='Wizard' debugdll='C:\\Pkg\\plugins\\5\\Wizard.dll'/>")));
    EXPECT_EQ(list[0].LibraryFile, "C:\\Pkg\\plugins\\5\\Wizard.dll");
}

// The library that marks its loading is built for the emulated machine.
#ifdef TW_TEST_LOADMARK
// A definition that lists its libraries is served by those files alone: a library planted beside them, or
// one that an entry of the list would reach outside the folder, is never loaded. A package of an older
// packager, without the list, has its folder searched.
TEST_F(PluginList, OnlyTheLibrariesADefinitionListsAreLoaded) {
    // The loadmark library leaves a file with its own name plus .loaded when it is loaded;
    // Aplanted is named to come before Wizard in the folder.
    Place(TW_TEST_LOADMARK, 0, "Aplanted");
    Place(kRecorder, 0, "Wizard");
    Place(TW_TEST_LOADMARK, 1, "Outside");
    // The list reaches Outside through a relative path that leaves the folder and through an
    // absolute path, and then names Wizard.dll; only Wizard.dll may be loaded.
    ASSERT_TRUE(list.LoadPackagePlugins(Load(
        "<plugin id='Wizard' libraries='..\\1\\Outside.dll;C:\\Pkg\\plugins\\1\\Outside.dll;Wizard.dll'/>")));
    EXPECT_EQ(list[0].LibraryFile, "C:\\Pkg\\plugins\\0\\Wizard.dll");
    EXPECT_FALSE(fs::exists(machine.HostPath("Pkg/plugins/0/Aplanted.dll.loaded")));
    EXPECT_FALSE(fs::exists(machine.HostPath("Pkg/plugins/1/Outside.dll.loaded")));
    list.UnloadAll();

    // Without the list, the folder is searched and Aplanted leaves its mark.
    ASSERT_TRUE(list.LoadPackagePlugins(Load("<plugin id='Wizard'/>")));
    EXPECT_TRUE(fs::exists(machine.HostPath("Pkg/plugins/0/Aplanted.dll.loaded")));
}
#endif

class Dispatching : public PluginList {
protected:
    // Loads One, Two and Three from folders 0 to 2, then clears the log so that each test sees
    // only its own messages.
    void LoadThree(const std::string& events = "") {
        Place(kRecorder, 0, "One");
        Place(kRecorder, 1, "Two");
        Place(kRecorder, 2, "Three");
        ASSERT_TRUE(list.LoadPackagePlugins(
            Load("<plugin id='One'/><plugin id='Two'/><plugin id='Three'/>", events)));
        ClearLog();
    }
};

// EV_TEST is the first registered name, number 4096. Without broadcast, One does not answer, Two
// answers 7 and Three never gets the message; a broadcast reaches all three.
TEST_F(Dispatching, FirstAnswerOrBroadcast) {
    Script("Two EV_TEST answer 7\nThree EV_TEST answer 9\n");
    LoadThree();
    EXPECT_EQ(Broadcast("EV_TEST", false), 7);
    EXPECT_EQ(Log(), (Lines{"One 4096 EV_TEST", "Two 4096 EV_TEST"}));
    ClearLog();
    EXPECT_EQ(Broadcast("EV_TEST", true), 0) << "without after_plugins handlers a broadcast answers 0";
    EXPECT_EQ(Log(), (Lines{"One 4096 EV_TEST", "Two 4096 EV_TEST", "Three 4096 EV_TEST"}));
}

// The order is the before_plugins handlers, then the plug-ins, then the other handlers.
TEST_F(Dispatching, ProjectHandlersBeforeAndAfterThePlugins) {
    Script("One EV_TEST answer 3\n");
    LoadThree(
        "<event eventid='EV_TEST' whenhandle='before_plugins'><action expression='Before := 1'/></event>"
        "<event eventid='EV_TEST'><action expression='After := 1'/><return expression='5'/></event>"
        "<event eventid='EV_STOP' whenhandle='before_plugins'><return expression='1'/></event>");
    // The broadcast runs both handlers and all plug-ins, and it answers 5 although One answered 3.
    EXPECT_EQ(Broadcast("EV_TEST", true), 5) << "a broadcast answers what the after_plugins handlers return";
    EXPECT_EQ(Var("Before") + Var("After"), "11");
    SetVar("After", "0");
    // Without broadcast, One's 3 ends the delivery before the after handler can run.
    EXPECT_EQ(Broadcast("EV_TEST", false), 3);
    EXPECT_EQ(Var("After"), "0") << "the first answer ends the delivery";
    ClearLog();
    EXPECT_EQ(Broadcast("EV_STOP", false), 1);
    EXPECT_TRUE(Log().empty()) << "a before_plugins answer keeps every plug-in from the message";
}

// Two throws, so Three and the after handler never run; the broadcast answers 1, and a warning box
// names the plug-in and the message.
TEST_F(Dispatching, AnExceptionStopsTheDeliveryWithAWarning) {
    Script("Two EV_TEST throw\n");
    LoadThree("<event eventid='EV_TEST'><action expression='After := 1'/></event>");
    EXPECT_EQ(Broadcast("EV_TEST", true), 1);
    EXPECT_EQ(Log(), (Lines{"One 4096 EV_TEST", "Two 4096 EV_TEST"}));
    EXPECT_EQ(Var("After"), "");
    const auto box = platform::ReadMessageBoxTranscript().back();
    EXPECT_EQ(box.caption, "Warning!");
    EXPECT_EQ(box.text, "Two plugin raised exception on event EV_TEST");
}

// Two sends MY_MESSAGE while handling EV_START (3): One, Three and the project handler receive it
// in full before Three gets EV_START, and the recorder logs the send's result of 0.
TEST_F(Dispatching, APluginsMessageReachesEveryoneButItself) {
    Script("Two EV_START send MY_MESSAGE hello\n");
    LoadThree(
        "<event eventid='MY_MESSAGE'><action expression='Seen := GetParam(%EventParams%, 0)'/></event>");
    Broadcast("EV_START", true);
    EXPECT_EQ(Log(),
              (Lines{"One 3 EV_START", "Two 3 EV_START", "One 4096 MY_MESSAGE s:\"hello\"",
                     "Three 4096 MY_MESSAGE s:\"hello\"", "Two sent MY_MESSAGE = 0", "Three 3 EV_START"}));
    EXPECT_EQ(Var("Seen"), "hello");
    // Newest is the number handed out last, here the block that carried "hello".
    EXPECT_FALSE(blocks.Exists(blocks.Newest())) << "the plug-in's block was freed with its message";
}

TEST_F(Dispatching, TheInputBlockIsFreedAlsoWhenTheDeliveryEndsEarly) {
    Script("One EV_TEST answer 1\n");
    LoadThree();
    const int block = blocks.CreateBlock({"x"});
    // The delivery ends at One's answer, yet the input block is gone afterwards.
    EXPECT_EQ(list.Dispatch(0, messages.Register("EV_TEST"), block, 0, true, false), 1);
    EXPECT_FALSE(blocks.Exists(block));
}

TEST_F(Dispatching, TheScriptFunctionSendMessage) {
    LoadThree("<event eventid='EV_ASK'><return expression='GetParam(%EventParams%, 0)'/></event>");
    // The handler returns entry 0 of the block made by CreateParams, so the call yields 42; no
    // plug-in answers, so all three receive the message.
    EXPECT_EQ(Eval("SendMessage('EV_ASK', CreateParams(42), 0, 1, 1)"), "42");
    EXPECT_EQ(Log(),
              (Lines{"One 4096 EV_ASK s:\"42\"", "Two 4096 EV_ASK s:\"42\"", "Three 4096 EV_ASK s:\"42\""}));
}

// EV_UNLOAD is number 2 and goes to the last loaded plug-in first.
TEST_F(Dispatching, UnloadingGoesFromTheLastToTheFirst) {
    LoadThree();
    list.UnloadAll();
    EXPECT_EQ(Log(), (Lines{"Three 2 EV_UNLOAD", "Two 2 EV_UNLOAD", "One 2 EV_UNLOAD"}));
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(Dispatching, AnotherThreadsMessageIsDeliveredOnTheMainThread) {
    LoadThree("<event eventid='EV_WORK'><return expression='7'/></event>");
    // The command handler records whether the list calls it on the main thread.
    struct Recorder : TtwCommandHandler {
        bool HandleCommand(int32_t, int32_t, int32_t, int32_t, int32_t&) override {
            onMainThread = platform::IsMainThread();
            return false;
        }
        bool onMainThread = false;
    } handler;
    list.SetCommandHandler(&handler);
    int32_t result = 0;
    // done is written by the worker and read by the loop below, hence atomic; result is read only
    // after join.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = list.Dispatch(0, messages.Register("EV_WORK"), blocks.CreateBlock({"w"}), 0, true, true);
        done = true;
        // An empty task, posted after done is set, wakes the main loop so it sees done without
        // waiting out the timeout.
        platform::PostToMainThread([] {});
    });
    while (!done) platform::WaitForMessages(1000), platform::ProcessMessages();
    worker.join();
    // The handler is a local, so it is detached before it goes out of scope.
    list.SetCommandHandler(nullptr);
    EXPECT_TRUE(handler.onMainThread);
    EXPECT_EQ(result, 7);
    // Each of the three plug-ins logged the message once.
    EXPECT_EQ(Log().size(), 3u);
}

} // namespace
} // namespace tw::plugins
