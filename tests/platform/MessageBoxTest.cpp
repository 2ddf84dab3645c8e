/*
 * Checks MessageBox: each call answers either from the rules in the file named by TARNWICK_ANSWERS
 * or with the box's declining default. Each call also adds an entry to the transcript that
 * ReadMessageBoxTranscript returns, recording caption, text, buttons, icon, answer and whether the
 * answer came from the rules or the default.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/TempMachine.h"

namespace tw::platform {
namespace {

class MessageBoxTest : public ::testing::Test {
  protected:
    // The variable is cleared before and after each test, so one test's answer file never reaches
    // another test.
    void SetUp() override { unsetenv("TARNWICK_ANSWERS"); }
    void TearDown() override { unsetenv("TARNWICK_ANSWERS"); }
    void UseAnswers(const std::string& rules) {
        const std::string file = machine.Folder() + "/answers.txt";
        test::WriteHostFile(file, rules);
        setenv("TARNWICK_ANSWERS", file.c_str(), 1);
    }
    test::TempMachine machine;
};

TEST_F(MessageBoxTest, WithoutAnswersEveryKindOfBoxDeclines) {
    // Each button set expects its declining button: Cancel where present, No for Yes/No, Abort for
    // Abort/Retry/Ignore, and OK alone; MB_DEFBUTTON2 does not change it.
    const struct {
        uint32_t flags;
        int answer;
        const char* buttons;
    } cases[] = {
        {MB_OK | MB_ICONHAND, IDOK, "OK"},
        {MB_OKCANCEL, IDCANCEL, "OK/Cancel"},
        {MB_YESNO | MB_ICONQUESTION, IDNO, "Yes/No"},
        {MB_YESNOCANCEL, IDCANCEL, "Yes/No/Cancel"},
        {MB_ABORTRETRYIGNORE, IDABORT, "Abort/Retry/Ignore"},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL, "Retry/Cancel"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageBox("Setup", "Go on?", c.flags), c.answer) << c.buttons;
        const auto last = ReadMessageBoxTranscript().back();
        EXPECT_EQ(last.buttons, c.buttons);
        EXPECT_EQ(last.answer, ButtonName(c.answer));
        EXPECT_EQ(last.source, "default");
    }
}

TEST_F(MessageBoxTest, TheFirstMatchingRuleThatNamesAButtonAnswers) {
    // Rules are tried top to bottom with case ignored; the first one naming a button of the box
    // answers, so the overwrite question gets Yes and any other Yes/No box falls to '*=No'.
    UseAnswers("; answers for the test\n"
               "*overwrite*=Retry\n" // not a button of a Yes/No box: passed over
               "*OVERWRITE*=yes\n"
               "*=No\n");
    EXPECT_EQ(MessageBox("Setup", "Do you want to overwrite C:\\a.txt?", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBox("Setup", "Something else?", MB_YESNO), IDNO);
    // No rule names a button of an OK box: the default answers.
    EXPECT_EQ(MessageBox("Setup", "Done.", MB_OK), IDOK);
    const auto boxes = ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].source, "answers");
    EXPECT_EQ(boxes[1].source, "answers");
    EXPECT_EQ(boxes[2].source, "default");
}

TEST_F(MessageBoxTest, TranscriptKeepsTextsWithBreaksAndTabsExactly) {
    // Carriage return, line feed, tab and backslash must all come back from the transcript
    // unchanged.
    const std::string text = "Line one\r\nLine\ttwo \\ end";
    MessageBox("Cap\ttion", text, MB_OK | MB_ICONEXCLAMATION);
    const auto boxes = ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Cap\ttion");
    EXPECT_EQ(boxes[0].text, text);
    // MB_ICONEXCLAMATION is recorded under the name "warning".
    EXPECT_EQ(boxes[0].icon, "warning");
    EXPECT_EQ(boxes[0].answer, "OK");
}

} // namespace
} // namespace tw::platform
