// The end of the session as a program sees it: how long the machine waits for an answer, and a program
// whose main thread does not answer in that time.
#include "platform/SessionEnd.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/Registry.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

constexpr const char* kDesktop = "Control Panel\\Desktop";

void SetHungTimeout(const std::string& text) {
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, kDesktop), 0u);
    ASSERT_EQ(RegSetValue(RegRoot::CurrentUser, kDesktop, "HungAppTimeout", {REG_SZ, text + '\0'}), 0u);
}

TEST(SessionEndTest, TheHungProgramTimeoutIsTheUsersSetting) {
    test::TempMachine machine;
    EXPECT_EQ(HungProgramTimeoutMs(), 5000u) << "not set";
    const struct {
        const char* text;
        uint32_t timeoutMs;
    } cases[] = {{"60000", 60000}, {"0", 0},      {"", 5000},
                 {"soon", 5000},   {"20s", 5000}, {"99999999999", 5000}};
    for (const auto& c : cases) {
        SetHungTimeout(c.text);
        EXPECT_EQ(HungProgramTimeoutMs(), c.timeoutMs) << c.text;
    }
}

// A program whose main thread never gets to the question is ended, as Windows ends a hung program.
TEST(SessionEndTest, AProgramThatDoesNotAnswerInTimeIsEnded) {
    test::TempMachine machine;
    SetHungTimeout("0");
    const std::string watching = machine.HostPath("watching");
    const pid_t child = fork();
    if (child == 0) {
        WatchSessionEnd([] { return false; }, [] { _exit(7); });
        test::WriteHostFile(watching, "");
        for (;;) pause(); // the main thread never processes its queue
    }
    int status = 0;
    while (!std::filesystem::exists(watching) && waitpid(child, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto answers = EndSession();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].process, child);
    EXPECT_EQ(answers[0].answer, "ended");
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    EXPECT_TRUE(EndSession().empty());
}

} // namespace
} // namespace tw::platform
