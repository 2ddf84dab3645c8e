// Programs, windows, mutexes and the managed-code runtime, asked from expressions on the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScriptFixture.h"
#include "TestPaths.h"
#include "platform/Mutex.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::script {
namespace {

// The ScriptFixture base is built before this member and outlives it, so the evaluator is already
// installed when the machine is made and is still installed when the machine goes away.
class MachineFunctions : public test::ScriptFixture {
protected:
    test::TempMachine machine;
};

TEST_F(MachineFunctions, ExecuteWaitsOrOpensThroughTheShell) {
    // The script writes its first argument into ran.txt in its working folder and exits with that
    // argument, so both the exit code and the folder it ran in show up in the results.
    test::WriteHostFile(machine.HostPath("bin/tool.exe"),
                        "#!/bin/sh\necho \"$1\" > \"$(pwd)/ran.txt\"\nexit \"$1\"\n");
    test::WriteHostFile(machine.HostPath("readme.txt"), "text");
    // With the last argument 1 the result is the program's exit code, or -1 when the program is
    // missing. With 0, opening a document or a folder gives 0, while a missing program and a path
    // climbing above C: give the other codes listed.
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"Execute('C:\\bin\\tool.exe', '7', 'C:\\bin', 0, 1)", "7"},
        {"Execute('\"C:\\bin\\tool.exe\"', '0', '', 3, 1)", "0"},
        {"Execute('C:\\bin\\missing.exe', '', '', 0, 1)", "-1"},
        {"Execute('C:\\readme.txt', '', '', 9, 0)", "0"},
        {"Execute('C:\\bin', '', '', -1, 0)", "0"},
        {"Execute('C:\\bin\\missing.exe', '', '', 0, 0)", "2"},
        {"Execute('C:\\..\\..\\x.exe', '', '', 0, 0)", "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // Only the first case ran in C:\bin, so its file there must hold 7; this ties the 7 returned
    // above to that run.
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("bin/ran.txt")), "7\n");
    // Without waiting the program runs on its own; it has run once its file appears.
    EXPECT_EQ(Eval("Execute('C:\\bin\\tool.exe', '5', 'C:\\', 1, 0)"), "0");
    const std::string ran = machine.HostPath("ran.txt");
    // Without the wait flag Execute returns before the program has written anything, so this polls
    // up to 500 times at 20 ms, about ten seconds, and stops as soon as the file holds 5.
    for (int tries = 0; tries < 500 && test::ReadHostFile(ran) != "5\n"; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test::ReadHostFile(ran), "5\n");
}

TEST_F(MachineFunctions, WindowsAndMutexes) {
    EXPECT_EQ(Eval("WindowExists('*')"), "0"); // the machine shows no windows
    EXPECT_EQ(Eval("MutexExists('Demo setup')"), "0");
    // The mutex is created through the platform, not by an expression, so MutexExists must find a
    // mutex that someone else holds.
    auto held = platform::CreateMutex("Demo setup");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Eval("MutexExists('Demo setup')"), "1");
    // The name differs only in case and is not found, so names are matched case-sensitively.
    EXPECT_EQ(Eval("MutexExists('demo setup')"), "0");
    // Releasing the only handle removes the mutex, which the check below relies on.
    held.reset();
    EXPECT_EQ(Eval("MutexExists('Demo setup')"), "0");
}

TEST_F(MachineFunctions, TheRuntimeIsTheRegisteredMetadataServer) {
    const char* const versions[] = {"NETFrameworkInstalled",
                                    "NETFrameworkInstalled('1.1')",
                                    "NETFrameworkInstalled('1.1.4322')",
                                    "NETFrameworkInstalled('2.0.50727')",
                                    "NETFrameworkInstalled('1')",
                                    "NETFrameworkInstalled('')"};
    // Before anything is registered, every form gives 0, including no argument, a bare major
    // version and an empty version.
    for (const char* expression : versions) EXPECT_EQ(Eval(expression), "0") << expression;
    // A real library from the build is copied to the registered server path; the last step below
    // shows that a file which is not a library makes the result 0 again.
    test::WriteHostFile(machine.HostPath("WINDOWS/system32/mscoree.dll"),
                        test::ReadHostFile(TW_BINARY_DIR "/plugins/calltest.dll"));
    using platform::RegRoot;
    const auto set = [](RegRoot root, const char* key, const char* name, const char* text) {
        // String data is stored with its terminating zero, the same form SetRegParam writes for
        // type 0 in RegistryFunctionsTest.
        platform::RegValue value{platform::REG_SZ, std::string(text) + '\0'};
        // An ASSERT inside a lambda only returns from the lambda, so a failed write is reported
        // but the test goes on.
        ASSERT_EQ(platform::RegSetValue(root, key, name, value), platform::ERROR_SUCCESS);
    };
    set(RegRoot::ClassesRoot, "CLSID\\{E5CB7A31-7512-11D2-89CE-0080C792E5D8}\\InprocServer32", "",
        "C:\\WINDOWS\\system32\\mscoree.dll");
    set(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\.NETFramework\\policy\\v1.1", "4322", "3706-4322");
    // With policy v1.1 holding a value named 4322, a version matches on major.minor and, when one
    // is given, on the build number. A fourth part does not prevent the match, while another
    // build, another minor version or a bare major gives 0.
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"NETFrameworkInstalled", "1"},
        {"NETFrameworkInstalled('1.1')", "1"},
        {"NETFrameworkInstalled('1.1.4322')", "1"},
        {"NETFrameworkInstalled('1.1.4322.573')", "1"},
        {"NETFrameworkInstalled('1.1.9999')", "0"},
        {"NETFrameworkInstalled('2.0')", "0"},
        {"NETFrameworkInstalled('1')", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // A registered server whose file is gone is no runtime.
    test::WriteHostFile(machine.HostPath("WINDOWS/system32/mscoree.dll"), "damaged");
    EXPECT_EQ(Eval("NETFrameworkInstalled"), "0");
}

} // namespace
} // namespace tw::script
