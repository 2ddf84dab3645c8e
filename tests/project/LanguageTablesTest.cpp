// Language strings with plug-in prefixes, engine strings, charsets over the machine's locales, the language
// list, SetLanguage, and the built-in functions of features, install types and languages.
#include <gtest/gtest.h>

#include "platform/posix/Machine.h"
#include "project/FeatureSelection.h"
#include "project/LanguageTables.h"
#include "project/ParseText.h"
#include "project/ProjectNotifications.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"

namespace tw::project {
namespace {

// Two loaded plug-ins: "Wizard" (number 7) and "Other" (number 9).
class TwoPlugins : public TtwPluginDirectory {
public:
    std::string PluginNameOf(uint32_t key) const override {
        return key == 7 ? "Wizard" : key == 9 ? "Other" : "";
    }
    uint32_t PluginKeyOf(std::string_view name) const override {
        return SameText(name, "wizard") ? 7 : SameText(name, "other") ? 9 : 0;
    }
};

// The tables: "e" is the main ENU table with no pluginid, "w" and "o" are ENU tables for the
// plug-ins Wizard and Other, "d" is a DEU table, and "x" declares language XXX with no params at
// all, so selecting it leaves every string unresolved.
const char* kTables = "<languages>"
                      "<language id=\"e\" lngid=\"ENU\" installname=\"English!\">"
                      "<param name=\"Welcome\" value=\"Hello from %AppName%\"/>"
                      "<param name=\"Strings.21\" value=\"Engine twenty-one\"/>"
                      "<param name=\"Self\" value=\"[Self]\"/></language>"
                      "<language id=\"w\" lngid=\"ENU\" pluginid=\"Wizard\">"
                      "<param name=\"Welcome\" value=\"Wizard hello\"/></language>"
                      "<language id=\"o\" lngid=\"ENU\" pluginid=\"Other\">"
                      "<param name=\"Welcome\" value=\"Other hello\"/></language>"
                      "<language id=\"d\" lngid=\"DEU\" installname=\"Deutsch!\">"
                      "<param name=\"Welcome\" value=\"Hallo\"/></language>"
                      "<language id=\"x\" lngid=\"XXX\" installname=\"Empty\"/>"
                      "</languages>";

// The constructor installs the language-string hook and points the plug-in directory at this
// fixture's TwoPlugins. The destructor clears both again, so no later test sees a dangling plug-in
// directory.
class Languages : public test::ScriptFixture {
protected:
    Languages() {
        InstallLanguageStringHook();
        SetPluginDirectory(&plugins);
    }
    ~Languages() override {
        SetPluginDirectory(nullptr);
        SetLanguageStringHook(nullptr);
    }
    // Every project gets the same kTables ahead of the test's own content inside one tw2project
    // root. Notifications are installed only after loading, so the record starts out empty for the
    // test's own calls.
    void Load(const std::string& content) {
        database.LoadFromText(std::string("<tw2project>") + kTables + content + "</tw2project>",
                              "tw2project");
        InstallProjectNotifications(database, &record);
    }
    // Rewrites machine.ini with the given user locale and installed locales, keeping the rest of
    // the current config. It then attaches the machine folder again so the new locales take
    // effect.
    void SetLocales(uint32_t user, std::vector<uint32_t> installed) {
        auto config = platform::posix::CurrentMachine().Config();
        config.userLocale = user, config.locales = std::move(installed);
        test::WriteHostFile(machine.Folder() + "/machine.ini", platform::posix::FormatMachineIni(config));
        platform::posix::AttachMachine(machine.Folder());
    }

    test::TempMachine machine;
    TwoPlugins plugins;
    TtwProjectNotificationRecord record;
};

// pluginKey is the key of the plug-in the text is parsed for, with 0 for none; expanded is the
// text ParseText must return.
struct StringCase {
    uint32_t pluginKey;
    const char* text;
    const char* expanded;
};

TEST_F(Languages, StringsOfThePluginTheEngineAndPrefixedPlugins) {
    Load("<variables><var name=\"LangID\" value=\"ENU\"/><var name=\"AppName\" value=\"Demo\"/></variables>");
    // With key 0, "[Welcome]" comes from the main table and %AppName% inside it expands to Demo.
    // Key 7 picks Wizard's own table. A {Name} prefix selects that plug-in whatever the caller's
    // key, and its case does not matter. An unknown prefix or a missing name leaves the text as
    // written. Strings.21 is still found for key 7 although Wizard's table lacks it.
    const StringCase cases[] = {
        {0, "[Welcome]", "Hello from Demo"},
        {7, "[Welcome]", "Wizard hello"},
        {7, "[{Other}Welcome]", "Other hello"},
        {0, "[{other}Welcome]", "Other hello"},
        {0, "[{Nobody}Welcome]", "[{Nobody}Welcome]"},
        {7, "[Strings.21]", "Engine twenty-one"},
        {0, "[Missing]", "[Missing]"},
        {0, "[Self]", "[Self]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseText(Db(), c.pluginKey, c.text), c.expanded) << c.text;
    EXPECT_EQ(GetEngineString(database, 21), "Engine twenty-one");
    // A section and number with no entry in the table return the caller's fallback unchanged.
    EXPECT_EQ(GetLangString(database, "Strings", "99", "fallback"), "fallback");
    // LangID XXX selects the table without params, so even Welcome, present in the other tables,
    // stays bracketed.
    SetVar("LangID", "XXX");
    EXPECT_EQ(ParseText(Db(), "[Welcome]"), "[Welcome]") << "a table without strings";
}

TEST_F(Languages, CharsetsComeFromTheInstalledLocales) {
    // With 1033, 1049 and 1029 installed, CharsetOf matches three-letter names without regard to
    // case and gives 204 for rus and 238 for CSY. DEU, which is not installed, and the empty name
    // both give 1.
    SetLocales(1033, {1033, 1049, 1029});
    EXPECT_EQ(CharsetOf("rus"), 204u);
    EXPECT_EQ(CharsetOf("CSY"), 238u);
    EXPECT_EQ(CharsetOf("DEU"), 1u) << "not installed";
    EXPECT_EQ(CharsetOf(""), 1u);
}

TEST_F(Languages, TheListAndTheStartChoice) {
    // User locale 1031, and both 1033 and 1031 installed. ChooseLanguage lists each lngid once, in
    // document order: ENU appears in three tables but once in the list. Known locales get the
    // system's language names, while XXX falls back to its installname "Empty".
    SetLocales(1031, {1033, 1031});
    Load("");
    // UserLangID names the table to start with. The test expects LangID to follow it to DEU and
    // Charset to become "0".
    SetVar("UserLangID", "DEU");
    const TtwLanguageList list = ChooseLanguage(database);
    EXPECT_EQ(list, (TtwLanguageList{
                        {"ENU", "English (United States)"}, {"DEU", "German (Germany)"}, {"XXX", "Empty"}}));
    EXPECT_EQ(Var("LangID"), "DEU") << "the user's language";
    EXPECT_EQ(Var("Charset"), "0");

    database.ResetAll();
    // DontUseWindowsLanguageNames=1 switches the list to installnames, so DEU shows "Deutsch!".
    // AutoSelectLanguage=0 stops the user's language being chosen, so the first entry, ENU,
    // becomes LangID.
    Load("<variables><var name=\"DontUseWindowsLanguageNames\" value=\"1\"/><var name=\"AutoSelectLanguage\" "
         "value=\"0\"/></variables>");
    EXPECT_EQ(ChooseLanguage(database)[1].second, "Deutsch!");
    EXPECT_EQ(Var("LangID"), "ENU") << "the first entry";

    database.ResetAll();
    // A project with no languages yields an empty list and leaves LangID empty.
    database.LoadFromText("<tw2project/>", "tw2project");
    EXPECT_TRUE(ChooseLanguage(database).empty());
    EXPECT_EQ(Var("LangID"), "");
}

TEST_F(Languages, SetLanguageNotifiesAndAppliesTheInstallTypeAgain) {
    // Install type T holds feature A, and T is made active before the language changes.
    Load("<features><feature id=\"A\"/></features><installtypes><installtype id=\"T\"><features>"
         "<feature id=\"A\"/></features></installtype></installtypes>");
    ASSERT_TRUE(SetActiveInstallType(database, "T"));
    record.Entries.clear();
    // An unknown code is refused outright: LangID stays empty and nothing is notified.
    EXPECT_FALSE(SetLanguage(database, "XYZ"));
    EXPECT_EQ(Var("LangID"), "");
    EXPECT_TRUE(record.Entries.empty());
    // Lower-case "deu" is accepted and stored exactly as given. The language-changed event comes
    // first and the install-type event last, because the active type is applied again; that leaves
    // A in state 1 and takes Welcome from the DEU table.
    ASSERT_TRUE(SetLanguage(database, "deu"));
    EXPECT_EQ(Var("LangID"), "deu");
    ASSERT_GE(record.Entries.size(), 2u);
    EXPECT_EQ(record.Entries.front().event, EV_LANGUAGECHANGED);
    EXPECT_EQ(record.Entries.back().event, EV_INSTALLTYPECHANGED);
    EXPECT_TRUE(GetState(*database.Features->FindByID("A")) == 1);
    EXPECT_EQ(ParseText(Db(), "[Welcome]"), "Hallo");
}

TEST_F(Languages, TheBuiltInFunctionsReachTheDatabase) {
    // Feature Off has condition 0. Install type T holds A, while the custom type C lists no
    // features.
    Load("<features><feature id=\"A\"/><feature id=\"Off\" condition=\"0\"/></features><installtypes>"
         "<installtype id=\"T\"><features><feature id=\"A\"/></features></installtype>"
         "<installtype id=\"C\" custom=\"1\"/></installtypes>");
    // Before any SetInstallType call the active type is empty and counts as not custom. The script
    // call itself returns an empty string.
    EXPECT_EQ(Eval("ActiveInstallType"), "");
    EXPECT_EQ(Eval("IsActiveInstallTypeCustom"), "0");
    EXPECT_EQ(Eval("SetInstallType('T')"), "");
    EXPECT_EQ(Eval("ActiveInstallType"), "T");
    // FeatureEnabled matches ids without regard to case. It gives 0 both for a feature whose
    // condition fails and for an id that does not exist.
    EXPECT_EQ(Eval("FeatureEnabled('a')"), "1");
    EXPECT_EQ(Eval("FeatureEnabled('Off')"), "0");
    EXPECT_EQ(Eval("FeatureEnabled('None')"), "0");
    // After switching to C, which lists no features, A is no longer enabled.
    Eval("SetInstallType('C')");
    EXPECT_EQ(Eval("IsActiveInstallTypeCustom"), "1");
    EXPECT_EQ(Eval("FeatureEnabled('A')"), "0");
    // The script SetLanguage changes LangID. An unknown code ("XYZ") leaves the previous DEU in
    // place.
    Eval("SetLanguage('DEU')");
    EXPECT_EQ(Var("LangID"), "DEU");
    Eval("SetLanguage('XYZ')");
    EXPECT_EQ(Var("LangID"), "DEU");
}

} // namespace
} // namespace tw::project
