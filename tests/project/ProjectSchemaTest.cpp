// The project database schema: element and attribute names, value names, defaults, lookups and conditions.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "project/TWClasses.h"

namespace tw::project {
namespace {

// Saves the object under the given root element name.
std::string Saved(const xml::TXMLObject& object, std::string_view root) {
    return object.SaveToText(root);
}

// Joins the lines with a CRLF after each, the line ending the saved texts are compared in.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

TEST(ProjectSchema, ItemsLoadAndWriteUnderTheirNames) {
    TtwComponent component;
    // Enum values and flags are read without regard to case: HIDE becomes scHide and DONT_LOG is a
    // flag. The flags list may have spaces after its commas.
    component.LoadFromText(
        "<component id='core' size='12'><files><file id='f' src='a' dst='b' flags='shared, "
        "DONT_LOG' action='remove'/></files><registry><reg key='k' type='mstr'/></registry>"
        "<inifiles><ini file='x.ini' section='s'/></inifiles><shortcuts><shortcut showcmd='min' "
        "icon='2'/></shortcuts><runapps><runapp whenstart='before_dialogs' showcmd='HIDE'/>"
        "</runapps></component>",
        "component");
    EXPECT_EQ(component.Name, "core");
    EXPECT_EQ((*component.Registry)[0].ParamType, TtwRegType::mstr);
    EXPECT_EQ((*component.IniFiles)[0].IniFile, "x.ini");
    EXPECT_EQ((*component.Shortcuts)[0].ShowCmd, scMin);
    EXPECT_EQ((*component.RunApps)[0].ShowCmd, scHide);
    EXPECT_TRUE((*component.Files)[0].Flags.Contains(shared));
    EXPECT_EQ((*component.Files)[0].Action, TtwInstallAction::remove);
    // On saving, the id is also written as name, attributes and child lists come in alphabetical
    // order whatever the input order, and enum values and flags are written in lower case.
    EXPECT_EQ(
        Saved(component, "component"),
        Lines({"<component id=\"core\" name=\"core\" size=\"12\">", "\t<files>",
               "\t\t<file action=\"remove\" dst=\"b\" flags=\"dont_log,shared\" id=\"f\" src=\"a\"/>",
               "\t</files>", "\t<inifiles>", "\t\t<ini file=\"x.ini\" section=\"s\"/>", "\t</inifiles>",
               "\t<registry>", "\t\t<reg key=\"k\" type=\"mstr\"/>", "\t</registry>", "\t<runapps>",
               "\t\t<runapp showcmd=\"hide\" whenstart=\"before_dialogs\"/>", "\t</runapps>", "\t<shortcuts>",
               "\t\t<shortcut icon=\"2\" showcmd=\"min\"/>", "\t</shortcuts>", "</component>"}));
}

TEST(ProjectSchema, MainDatabaseDocument) {
    TtwMainDatabase database;
    // The root attributes use enum names in mixed case, and presetupsize is larger than 32 bits.
    database.LoadFromText(
        "<tw2project installmode='imaddremove' installstate='isRunAppBeforeInstall' version='2'>"
        "<variables><var name='A' value='1' type='envvar'/><var name='P' value='x'/></variables>"
        "<features><feature id='Main' required='1' condition='1'/></features>"
        "<packages><package id='p' filename='data.twp' presetupsize='5000000000'/></packages>"
        "<languages><language lngid='ENU'><param name='s' value='v'/></language></languages></tw2project>",
        "tw2project");
    EXPECT_EQ(database.InstallMode, imAddRemove);
    EXPECT_EQ(database.InstallState, isRunAppBeforeInstall);
    // Four variables: the list creates EventParams and EventResult first, ahead of the loaded A
    // and P, so A is at index 2.
    ASSERT_EQ(database.Variables->Count(), 4);
    EXPECT_EQ((*database.Variables)[0].Name, "EventParams");
    EXPECT_EQ((*database.Variables)[1].Value, "0");
    EXPECT_EQ((*database.Variables)[2].VarType, vtEnvVar);
    EXPECT_EQ((*database.Packages)[0].PresetupSize, 5000000000);
    (*database.Variables)[3].Predefined = true;
    // P was marked Predefined just before saving, so it is left out; the root's enum values come
    // out in lower case.
    EXPECT_EQ(
        Saved(database, "tw2project"),
        Lines(
            {"<tw2project installmode=\"imaddremove\" installstate=\"isrunappbeforeinstall\" version=\"2\">",
             "\t<features>", "\t\t<feature condition=\"1\" id=\"Main\" required=\"1\"/>", "\t</features>",
             "\t<languages>", "\t\t<language lngid=\"ENU\">", "\t\t\t<param name=\"s\" value=\"v\"/>",
             "\t\t</language>", "\t</languages>", "\t<packages>",
             "\t\t<package filename=\"data.twp\" id=\"p\" presetupsize=\"5000000000\"/>", "\t</packages>",
             "\t<variables>", "\t\t<var name=\"EventParams\" value=\"0\"/>",
             "\t\t<var name=\"EventResult\" value=\"0\"/>",
             "\t\t<var name=\"A\" value=\"1\" type=\"envvar\"/>", // by property name
             "\t</variables>", "</tw2project>"}));

    // Merging lays a document over the loaded database: lists grow, present attributes overwrite.
    xml::TXMLTag tag;
    // The merged document changes only version and adds variable B. InstallMode, absent from it,
    // keeps imAddRemove.
    tag.LoadFromText("<tw2project version='3'><variables><var name='B'/></variables></tw2project>");
    database.LoadMerged(tag);
    EXPECT_EQ(database.Version, "3");
    EXPECT_EQ(database.InstallMode, imAddRemove);
    EXPECT_EQ(database.Variables->Count(), 5);

    // A fresh or reset main list holds the two event variables; other variable lists do not.
    database.Variables->ResetAll();
    // Resetting the main variable list restores the two event variables. A package's Variables and
    // EmbeddedVariables start empty.
    EXPECT_EQ(database.Variables->Count(), 2);
    EXPECT_EQ((*database.Packages)[0].Variables->Count(), 0);
    EXPECT_EQ((*database.Packages)[0].EmbeddedVariables->Count(), 0);
    EXPECT_EQ(Saved(TtwMainDatabase(), "tw2project"),
              Lines({"<tw2project>", "\t<variables>", "\t\t<var name=\"EventParams\" value=\"0\"/>",
                     "\t\t<var name=\"EventResult\" value=\"0\"/>", "\t</variables>", "</tw2project>"}));
}

// A saved main database holds the event variables; loading it again must not add a second pair. A copy that
// the document holds takes the place of the one the list created.
TEST(ProjectSchema, SavedMainDatabasesKeepTheirSizeThroughSaveAndReload) {
    // The document has comments between elements and its own lower-case eventresult with value
    // author.
    std::string text = "<tw2project><variables><!-- the app --><var name='A' value='1'/><!-- after A -->"
                       "<var name='eventresult' value='author'/></variables><!-- end --></tw2project>";
    std::vector<std::string> saves;
    for (int cycle = 1; cycle <= 10; ++cycle) {
        TtwMainDatabase database;
        database.LoadFromText(text, "tw2project");
        const TtwVariables& variables = *database.Variables;
        // Three variables in every cycle, not four: the loaded eventresult replaces the created
        // EventResult and keeps its own case and value.
        ASSERT_EQ(variables.Count(), 3) << "cycle " << cycle;
        EXPECT_EQ(variables[0].Name, "EventParams");
        EXPECT_EQ(variables[2].Value, "author");
        text = Saved(database, "tw2project");
        saves.push_back(text);
    }
    // Ten rounds of load and save must give the same text, so nothing grows from one round to the
    // next.
    for (std::size_t i = 1; i < saves.size(); ++i) EXPECT_EQ(saves[i], saves[0]) << "save " << i + 1;
    // The comments are kept, unindented, at their places among the elements.
    EXPECT_EQ(saves[0],
              Lines({"<tw2project>", "\t<variables>", "<!-- the app -->",
                     "\t\t<var name=\"EventParams\" value=\"0\"/>", "\t\t<var name=\"A\" value=\"1\"/>",
                     "<!-- after A -->", "\t\t<var name=\"eventresult\" value=\"author\"/>", "\t</variables>",
                     "<!-- end -->", "</tw2project>"}));
}

TEST(ProjectSchema, ActionsTakeTheirKindsFromElementNames) {
    TtwActions actions;
    // if holds then and else as IfThen and IfElse. switch holds its cases as items and else as
    // IfElse, and the unknown foo inside it is dropped. The unknown top-level bogus becomes a
    // plain action.
    actions.LoadFromText(
        "<actions><if expression='x'><then><return expression='1'/></then><!-- t -->"
        "<else><action expression='2'/></else></if><switch expression='s'><case expression='1'>"
        "<break/></case><foo/><else><continue/></else></switch><bogus looptype='postcond'/>"
        "<loop looptype='postcond'/></actions>",
        "actions");
    // Four actions: if, switch, bogus and loop.
    ASSERT_EQ(actions.Count(), 4);
    const TtwAction& ifAction = actions[0];
    EXPECT_EQ(ifAction.Kind, akIf);
    ASSERT_EQ(ifAction.IfThen->Count(), 1);
    EXPECT_EQ((*ifAction.IfThen)[0].Kind, akReturn);
    EXPECT_EQ((*ifAction.IfElse)[0].Expression, "2");
    const TtwAction& switchAction = actions[1];
    EXPECT_EQ(switchAction.Kind, akSwitch);
    ASSERT_EQ(switchAction.Count(), 1);
    EXPECT_EQ(switchAction[0].Kind, akCase);
    EXPECT_EQ((*switchAction.IfElse)[0].Kind, akContinue);
    EXPECT_EQ(actions[2].Kind, akAction);
    EXPECT_EQ(actions[3].LoopType, ltPostCond);
    // else is written before then and the comment after then, and bogus is written back as action
    // with its looptype kept.
    EXPECT_EQ(Saved(actions, "actions"), Lines({"<actions>",
                                                "\t<if expression=\"x\">",
                                                "\t\t<else>",
                                                "\t\t\t<action expression=\"2\"/>",
                                                "\t\t</else>",
                                                "\t\t<then>",
                                                "\t\t\t<return expression=\"1\"/>",
                                                "\t\t</then>",
                                                "<!-- t -->",
                                                "\t</if>",
                                                "\t<switch expression=\"s\">",
                                                "\t\t<else>",
                                                "\t\t\t<continue/>",
                                                "\t\t</else>",
                                                "\t\t<case expression=\"1\">",
                                                "\t\t\t<break/>",
                                                "\t\t</case>",
                                                "\t</switch>",
                                                "\t<action looptype=\"postcond\"/>",
                                                "\t<loop looptype=\"postcond\"/>",
                                                "</actions>"}));

    TtwEvents events;
    // whenhandle maps to before_plugins, and the nested action becomes the event's single item.
    events.LoadFromText(
        "<events><event eventid='EV_START' whenhandle='before_plugins'><action/></event></events>", "events");
    EXPECT_EQ(events[0].WhenHandle, before_plugins);
    EXPECT_EQ(events[0].Count(), 1);
}

// A condition hook that answers from a table and records the contexts it was asked in.
std::map<std::string, bool> conditionValues;
// Records the context of every condition asked, in order.
std::vector<TtwContext> conditionContexts;
// Answers from conditionValues. operator[] gives false for a condition with no entry, adding it to
// the map.
bool TableHook(TtwContext context, const std::string& condition) {
    conditionContexts.push_back(context);
    return conditionValues[condition];
}

class Conditions : public ::testing::Test {
protected:
    // Every test starts with an empty table and record, the hook installed and conditions turned
    // on. TearDown turns both off again for tests outside this fixture.
    void SetUp() override {
        conditionValues.clear();
        conditionContexts.clear();
        SetConditionHook(TableHook);
        ConditionsEnabled = true;
    }
    void TearDown() override {
        SetConditionHook(nullptr);
        ConditionsEnabled = false;
    }
};

// Without a lock, each IsEnabled asks the hook again, so a follows the changing value of A.
TEST_F(Conditions, AreEvaluatedAnewUnlessLocked) {
    TtwFeatures features;
    features.LoadFromText("<features><feature id='a' condition='A'><features><feature id='b' condition='B'/>"
                          "</features></feature></features>",
                          "features");
    TtwFeature& a = features[0];
    TtwFeature& b = (*a.Features)[0];
    conditionValues["A"] = true;
    EXPECT_TRUE(a.IsEnabled());
    conditionValues["A"] = false;
    EXPECT_FALSE(a.IsEnabled());
    {
        // While the lock on the outer list lives, b keeps the answer it got first, true, although
        // B became false. After the lock ends, b is asked afresh and its CacheLock is back to 0.
        TtwConditionCacheLock lock(features);
        conditionValues["B"] = true;
        EXPECT_TRUE(b.IsEnabled());
        conditionValues["B"] = false;
        EXPECT_TRUE(b.IsEnabled()); // locked through the sub-feature list
        EXPECT_FALSE(a.IsEnabled());
    }
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_EQ(b.CacheLock, 0);

    // With conditions turned off, or with no hook, a feature counts as enabled whatever its
    // condition.
    ConditionsEnabled = false;
    EXPECT_TRUE(b.IsEnabled());
    ConditionsEnabled = true;
    SetConditionHook(nullptr);
    EXPECT_TRUE(b.IsEnabled());
}

TEST_F(Conditions, VariableLookupsFollowTheListThroughEveryChange) {
    TtwVariables variables;
    // Path is an envvar, Dir has the failing condition "no", and DIR has value 2.
    variables.LoadFromText("<variables><var name='Path' value='env' type='envvar'/><var name='Dir' value='1' "
                           "condition='no'/><var name='DIR' value='2'/></variables>",
                           "variables");
    conditionValues["no"] = false;
    // Names match without regard to case. Dir's condition fails, so the lookup finds DIR. The
    // envvar Path is never found.
    ASSERT_NE(variables.FindVariable("dir"), nullptr);
    EXPECT_EQ(variables.FindVariable("dir")->Value, "2");
    EXPECT_EQ(variables.FindVariable("path"), nullptr); // environment variables are not variables

    // A variable appended and then named is found at once under its new name in any case.
    TtwVariable& appended = variables.AddNew();
    appended.Name = "New";
    EXPECT_EQ(variables.FindVariable("NEW"), &appended);

    auto first = std::make_unique<TtwVariable>(&variables);
    first->Name = "dir";
    first->Value = "0";
    // The name index follows Insert and Delete by itself. A matching enabled variable at index 0
    // is found before DIR, and deleting it brings DIR back.
    variables.Insert(0, std::move(first));
    EXPECT_EQ(variables.FindVariable("Dir")->Value, "0");
    variables.Delete(0);
    EXPECT_EQ(variables.FindVariable("Dir")->Value, "2");

    // A rename is seen only after InvalidateIndex. After it the old name fails, and after Clear
    // nothing is found.
    appended.Name = "Renamed";
    variables.InvalidateIndex();
    EXPECT_EQ(variables.FindVariable("new"), nullptr);
    EXPECT_EQ(variables.FindVariable("renamed"), &appended);
    variables.Clear();
    EXPECT_EQ(variables.FindVariable("renamed"), nullptr);
}

TEST_F(Conditions, AreEvaluatedInTheContextOfTheirPackageOrDatabase) {
    TtwMainDatabase database;
    // The component "in" names its package as data.TWP, which matches filename Data.twp without
    // regard to case.
    database.LoadFromText("<tw2project><packages><package filename='Data.twp'><components><component id='pc' "
                          "condition='c'/></components></package></packages><components><component id='in' "
                          "package='data.TWP' condition='c'><files><file condition='c'/></files></component>"
                          "<component id='main' condition='c'/></components></tw2project>",
                          "tw2project");
    TtwPackage& package = (*database.Packages)[0];
    TtwComponent& inPackage = (*database.Components)[0];
    // The component and its files take the package as their context, and the component without a
    // package takes the database. The package's own components take the package, and the Packages
    // list takes the database.
    EXPECT_EQ(ConditionContextOf(&inPackage), &package);
    EXPECT_EQ(ConditionContextOf(&(*inPackage.Files)[0]), &package);
    EXPECT_EQ(ConditionContextOf(&(*database.Components)[1]), &database);
    EXPECT_EQ(ConditionContextOf(&(*package.Components)[0]), &package);
    EXPECT_EQ(ConditionContextOf(database.Packages.get()), &database);
    EXPECT_EQ(MainDatabaseOf(&(*inPackage.Files)[0]), &database);
    TtwComponent loose;
    // An object outside any database has neither a context nor a main database.
    EXPECT_EQ(ConditionContextOf(&loose), nullptr);
    EXPECT_EQ(MainDatabaseOf(&loose), nullptr);

    (*inPackage.Files)[0].IsEnabled();
    // Asking the file once calls the hook once, with the package as its context.
    ASSERT_EQ(conditionContexts.size(), 1u);
    EXPECT_EQ(conditionContexts[0], &package);
}

TEST_F(Conditions, FeatureWalkAndInstallTypes) {
    TtwFeatures features;
    // off has condition 0 and holds hidden; a holds a1, off and a2.
    features.LoadFromText(
        "<features><feature id='a'><features><feature id='a1'/><feature id='off' condition='0'>"
        "<features><feature id='hidden'/></features></feature><feature id='a2'/></features>"
        "</feature><feature id='b'/></features>",
        "features");
    std::vector<std::string> walk;
    TtwFeature* parent = nullptr;
    TtwFeature* next = nullptr;
    // FindFeature("") gives the first feature; after that each call finds next's ID and reports
    // the parent and the feature after it. The walk skips off and its sub-feature. It expects a2's
    // successor to be b, reported with parent a.
    for (TtwFeature* feature = features.FindFeature("", parent, next); feature;
         feature = next ? features.FindFeature(next->ID, parent, next) : nullptr)
        walk.push_back(feature->ID + "<" + (parent ? parent->ID : std::string("-")));
    EXPECT_EQ(walk, (std::vector<std::string>{"a<-", "a1<a", "a2<a", "b<a"}));
    parent = nullptr;
    // hidden, below the disabled off, is not found. A2 is found in any case with parent a and next
    // b.
    EXPECT_EQ(features.FindFeature("HIDDEN", parent, next), nullptr);
    EXPECT_EQ(features.FindFeature("A2", parent, next)->ID, "a2");
    EXPECT_EQ(parent->ID, "a");
    EXPECT_EQ(next->ID, "b");
    // An empty list yields no feature.
    EXPECT_EQ(TtwFeatures().FindFeature("", parent, next), nullptr);

    TtwInstallTypes types;
    // The first x fails its condition, and a second, enabled x follows y.
    types.LoadFromText(
        "<installtypes><installtype id='x' condition='0'/><installtype id='y'/><installtype id='x'/>"
        "<installtype id='z'/></installtypes>",
        "installtypes");
    TtwInstallType* following = nullptr;
    // The empty name gives the first enabled type, y, with following set to the type after it. X
    // skips the disabled x, and z, the last, leaves following null.
    EXPECT_EQ(types.FindInstallType("", following), &types[1]);
    EXPECT_EQ(following, &types[2]);
    EXPECT_EQ(types.FindInstallType("X", following), &types[2]);
    EXPECT_EQ(types.FindInstallType("z", following), &types[3]);
    EXPECT_EQ(following, nullptr);
    EXPECT_EQ(types.FindInstallType("none", following), nullptr);
}

TEST(ProjectSchema, LookupsAndPluginConfiguration) {
    TtwMainDatabase database;
    // Lookups are checked by file name, id, language with plug-in, and parameter name.
    database.LoadFromText(
        "<tw2project><packages><package id='P1' filename='a.twp'><plugins><plugin id='wiz'><config>"
        "<paramgroup name='G'><param name='k' value='v'/><param name='k2'/></paramgroup><paramgroup "
        "name='H'/>"
        "</config><customconfig any='1'><Deep x='y'/></customconfig></plugin></plugins></package></packages>"
        "<languages><language lngid='ENU' pluginid=''/><language lngid='enu' pluginid='wiz'/></languages>"
        "<variables><var name='v' type='envvar'/><var name='V' value='2'/></variables></tw2project>",
        "tw2project");
    // Package file names and ids match without regard to case.
    EXPECT_EQ(database.Packages->FindByFileName("A.TWP"), &(*database.Packages)[0]);
    EXPECT_EQ(database.Packages->FindByID("p1"), &(*database.Packages)[0]);
    // FindLanguage compares lngid and pluginid without regard to case. An absent language gives
    // null.
    EXPECT_EQ(database.Languages->FindLanguage("ENU", "WIZ"), &(*database.Languages)[1]);
    EXPECT_EQ(database.Languages->FindLanguage("DEU", ""), nullptr);
    // FindParam skips the envvar v and returns V at index 3, after the two event variables.
    EXPECT_EQ(database.Variables->FindParam("v"), &(*database.Variables)[3]);

    const TtwPlugin& plugin = (*(*database.Packages)[0].Plugins)[0];
    // Group and parameter names match without regard to case; a missing parameter returns the
    // default.
    EXPECT_EQ(GetConfigValue(*plugin.Config, "g", "K", "d"), "v");
    EXPECT_EQ(GetConfigValue(*plugin.Config, "g", "missing", "d"), "d");
    std::vector<std::string> names{"stale"};
    // GetConfigGroups replaces the vector's contents, dropping "stale". GetConfigParams on an
    // unknown group empties it.
    GetConfigGroups(*plugin.Config, names);
    EXPECT_EQ(names, (std::vector<std::string>{"G", "H"}));
    GetConfigParams(*plugin.Config, "G", names);
    EXPECT_EQ(names, (std::vector<std::string>{"k", "k2"}));
    GetConfigParams(*plugin.Config, "none", names);
    EXPECT_TRUE(names.empty());
    ASSERT_TRUE(plugin.CustomConfig);
    // CustomConfig keeps the unknown content as XML, with element names written in lower case.
    EXPECT_EQ(plugin.CustomConfig->GetText(),
              Lines({"<customconfig any=\"1\">", "\t<deep x=\"y\"/>", "</customconfig>"}));

    TtwSilentSettings settings;
    // Silent settings carry the active install type and their own feature list.
    settings.LoadFromText("<silentsettings activeinstalltype='t'><features><feature id='f'/></features>"
                          "</silentsettings>",
                          "silentsettings");
    EXPECT_EQ(settings.ActiveInstallType, "t");
    EXPECT_EQ((*settings.Features)[0].ID, "f");
}

} // namespace
} // namespace tw::project

namespace tw::project {
namespace {

TEST(ProjectSchema, DeepestAllowedNestingLoadsAndSaves) {
    // Each action element holds the next as its item: as many object levels as the parser allows.
    std::string text = "<actions>";
    // Opens MaxTagDepth nested loop elements, each one the single item of the action before it.
    for (int i = 0; i < xml::MaxTagDepth; ++i) text += "<loop>";
    TtwActions actions;
    actions.LoadFromText(text, "actions");
    // Saving and loading again must reproduce the same text at the deepest allowed level.
    const std::string saved = actions.SaveToText("actions");
    TtwActions again;
    again.LoadFromText(saved, "actions");
    EXPECT_EQ(again.SaveToText("actions"), saved);
    // One level more than MaxTagDepth makes LoadFromText throw TXMLParserError.
    EXPECT_THROW(actions.LoadFromText(text + "<loop>", "actions"), xml::TXMLParserError);
}

} // namespace
} // namespace tw::project
