// The evaluator's case rules, numbers and dates follow the user's locale of the machine: German, Czech and
// Russian machines against an American one, an unknown locale and no machine at all.
#include <cstdlib>
#include <memory>

#include "ScriptFixture.h"
#include "platform/Locale.h"
#include "platform/posix/Machine.h"
#include "project/PredefinedVariables.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

constexpr uint32_t kNoMachine = 0;

class LocaleRulesTest : public ScriptFixture {
protected:
    // Attaches a fresh machine whose user locale is `lcid`, or none for kNoMachine.
    void UseMachine(uint32_t lcid) {
        machine_.reset();
        if (lcid == kNoMachine) return;
        machine_ = std::make_unique<TempMachine>();
        auto config = platform::posix::CurrentMachine().Config();
        config.userLocale = lcid;
        WriteHostFile(machine_->Folder() + "/machine.ini", platform::posix::FormatMachineIni(config));
        platform::posix::AttachMachine(machine_->Folder());
    }

    std::unique_ptr<TempMachine> machine_;
};

struct Case {
    uint32_t lcid;
    const char* expression;
    const char* expected;
};

TEST_F(LocaleRulesTest, ExpressionsFollowTheUsersLocale) {
    const Case cases[] = {
        // "in" and CompareText ignore case by the code page's letters.
        {1031, "'\xE4' in '\xC4,b'", "1"},                          // a-umlaut in A-umlaut
        {1031, "CompareText('\xFC' & 'ber', '\xDC' & 'BER')", "0"}, // u-umlaut
        {1031, "CompareText('a', 'B')", "-1"},
        {1029, "'\x9A' in 'a,\x8A'", "1"}, // Czech s-caron
        {1049, "'\xE0' in '\xC0'", "1"},   // Cyrillic a
        {1033, "'\xFF' in '\x9F'", "1"},   // y-diaeresis of code page 1252
        {1049, "'\xFF' in '\x9F'", "0"},   // not a pair in the Cyrillic code page
        // Computed numbers carry the user's decimal separator; reading stays with the point.
        {1031, "1 / 4", "0,25"},
        {1029, "1 / 8", "0,125"},
        {1049, "0.5 * 3", "1,5"},
        {1033, "1 / 4", "0.25"},
        {1031, "2.5 + 0.5", "3"},
        {1031, "1.5E20 * 1", "1,5E20"},
        // Dates are read in the user's short date format.
        {1031, "CompareDate('31.12.2004', '01.01.2005')", "-1"},
        {1049, "CompareDate('01.01.2005 10:00', '01.01.2005 9:59:59')", "1"},
        {1033, "CompareDate('12/31/2004', '1/1/2005')", "-1"},
        {1045, "CompareDate('2005-01-02', '2005-01-01')", "1"},       // Polish year-month-day
        {1038, "CompareDate('2005. 01. 02.', '2005. 01. 02.')", "0"}, // Hungarian with blanks
        // An unknown locale and no machine: ASCII and the point.
        {9999, "'\xE4' in '\xC4'", "0"},
        {9999, "1 / 4", "0.25"},
        {kNoMachine, "'\xE4' in '\xC4'", "0"},
        {kNoMachine, "CompareText('a', 'A')", "0"},
        {kNoMachine, "1 / 4", "0.25"},
        {kNoMachine, "CompareDate('12/31/2004', '1/1/2005')", "-1"},
    };
    const bool machineFromEnvironment = std::getenv("TARNWICK_MACHINE") != nullptr;
    for (const Case& c : cases) {
        if (c.lcid == kNoMachine && machineFromEnvironment) continue;
        UseMachine(c.lcid);
        EXPECT_EQ(Eval(c.expression), c.expected) << c.lcid << ": " << c.expression;
    }
    UseMachine(1031);
    EXPECT_EQ(Eval("FileDate('C:\\none.txt')"), "12.30.1899 00:00:00") << "the German date separator";
}

TEST_F(LocaleRulesTest, IncludeByLocaleExcludeByAscii) {
    UseMachine(1031);
    SetVar("V", "\xE4,b");
    Eval("Include('V', '\xC4')");
    EXPECT_EQ(Var("V"), "\xE4,b") << "A-umlaut is already there";
    Eval("Exclude('V', '\xC4')");
    EXPECT_EQ(Var("V"), "\xE4,b") << "Exclude compares ASCII case only";
    Eval("Exclude('V', '\xE4')");
    EXPECT_EQ(Var("V"), "b");
}

TEST_F(LocaleRulesTest, TheEngineFixesItsDateFormatsButNotTheDecimalSeparator) {
    UseMachine(1031);
    project::UseEngineDateTimeFormats();
    EXPECT_EQ(Eval("CompareDate('12/31/2004', '01/01/2005')"), "-1");
    EXPECT_EQ(Eval("FileDate('C:\\none.txt')"), "12/30/1899 00:00:00");
    EXPECT_EQ(Eval("1 / 4"), "0,25");
    platform::SetDateTimeFormats("", "", "");
    EXPECT_EQ(Eval("CompareDate('31.12.2004', '01.01.2005')"), "-1");
}

} // namespace
} // namespace tw::test
