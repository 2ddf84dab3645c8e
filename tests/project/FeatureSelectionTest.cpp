// Feature states: required features, exclusions, dependencies, cascades, parents' aggregate states, install
// types, notifications, sizes and the per-feature actions, with the tangled and hostile trees that must end.
#include <gtest/gtest.h>

#include "project/FeatureActions.h"
#include "project/FeatureSelection.h"
#include "project/ProjectNotifications.h"
#include "script/ScriptFixture.h"

namespace tw::project {
namespace {

// Feature tests run on the script fixture's database, with every project notification recorded.
class Features : public test::ScriptFixture {
protected:
    // Load replaces the project and installs the recorder again, so each case starts on a fresh
    // tree.
    void Load(const std::string& content) {
        database.LoadFromText("<tw2project>" + content + "</tw2project>", "tw2project");
        InstallProjectNotifications(database, &record);
    }
    // "ID=state" per enabled feature in tree order.
    std::string States() {
        std::string text;
        ForEachFeature(*database.Features, [&](TtwFeature& feature, int) {
            // GetState gives 0 for off, 1 for on and 2 for partial.
            text += (text.empty() ? "" : " ") + feature.ID + "=" + std::to_string(GetState(feature));
        });
        return text;
    }
    // Event 14 is a feature state change and shows the new state; 15 carries the install type. The
    // record is cleared, so each check sees only the changes since the previous one.
    std::string Notified() {
        std::string text;
        for (const auto& entry : record.Entries)
            text += (text.empty() ? "" : " ") + std::to_string(entry.event) + ":" + entry.id +
                    (entry.event == 14 ? "=" + std::to_string(entry.state) : "");
        record.Entries.clear();
        return text;
    }
    // The parent and next out-values are discarded, and the result is dereferenced unchecked, so
    // the ID must exist.
    TtwFeature& Feature(const std::string& id) {
        TtwFeature *parent = nullptr, *next = nullptr;
        return *database.Features->FindFeature(id, parent, next);
    }

    TtwProjectNotificationRecord record;
};

// The attributes are inserted as given, so they must be well-formed XML attributes.
std::string F(const std::string& id, const std::string& attributes = "", const std::string& children = "") {
    return "<feature id=\"" + id + "\" " + attributes + ">" + children + "</feature>";
}
std::string Subs(const std::string& features) {
    return "<features>" + features + "</features>";
}
std::string Depends(const std::string& ids) {
    return "<depends>" + ids + "</depends>";
}
std::string Excepts(const std::string& ids) {
    return "<excepts>" + ids + "</excepts>";
}
std::string Ref(const std::string& id) {
    return "<feature id=\"" + id + "\"/>";
}
// Each character is one component ID: "xz" gives x and z.
std::string Components(const std::string& ids) {
    std::string text = "<components>";
    for (char id : ids) text += "<component id=\"" + std::string(1, id) + "\"/>";
    return text + "</components>";
}

// The steps run in order, states is the expected States() afterwards, and lastResult is what the
// last SetFeature returned.
struct SelectionCase {
    const char* what;
    std::string tree;
    std::vector<std::pair<const char*, bool>> steps; // SetFeature in order
    const char* states;
    bool lastResult;
};

// IDs match regardless of case: C depends on "b" and A excepts "a". A feature whose condition
// fails is absent from States with its sub-features, and selecting one of them returns false.
TEST_F(Features, SelectionRules) {
    // In the exclusion case, selecting A turns R off and selects D, and R stays off although D
    // depends on it.
    const SelectionCase cases[] = {
        {"selecting a feature selects its sub-features and dependencies",
         F("A", "", Subs(F("A1") + F("A2")) + Depends(Ref("B"))) + F("B") + F("C"),
         {{"A", true}},
         "A=1 A1=1 A2=1 B=1 C=0",
         true},
        {"an exclusion deselects a required feature and keeps it off against a dependency",
         F("A", "", Excepts(Ref("R")) + Depends(Ref("D"))) + F("R", "required=\"1\"") +
             F("D", "", Depends(Ref("R"))),
         {{"R", true}, {"A", true}},
         "A=1 R=0 D=1",
         true},
        {"a required feature cannot be deselected",
         F("R", "required=\"1\""),
         {{"R", true}, {"R", false}},
         "R=1",
         false},
        {"deselecting a feature deselects its dependents recursively, required or not",
         F("B") + F("C", "required=\"1\"", Depends(Ref("b"))) + F("D", "", Depends(Ref("C"))),
         {{"D", true}, {"B", false}},
         "B=0 C=0 D=0",
         true},
        {"a parent with part of its sub-features selected is partial",
         F("P", "", Subs(F("S1") + F("S2"))),
         {{"P", true}, {"S2", false}},
         "P=2 S1=1 S2=0",
         true},
        {"a selected parent with components and no selected sub-feature is partial",
         F("P", "", Subs(F("S1")) + Components("x")),
         {{"P", true}, {"S1", false}},
         "P=2 S1=0",
         true},
        {"a selected parent without components and no selected sub-feature is deselected",
         F("P", "", Subs(F("S1"))),
         {{"P", true}, {"S1", false}},
         "P=0 S1=0",
         true},
        {"a feature whose condition fails is skipped with its sub-features",
         F("A", "", Subs(F("A1"))) + F("Off", "condition=\"0\"", Subs(F("Hidden"))),
         {{"A", true}, {"Hidden", true}},
         "A=1 A1=1",
         false},
        {"an unknown feature gives false", F("A"), {{"Nothing", true}}, "A=0", false},
        {"a feature that excepts itself is still selected and keeps its sub-features",
         F("A", "", Subs(F("A1")) + Excepts(Ref("a"))),
         {{"A", true}},
         "A=1 A1=1",
         true},
    };
    for (const auto& c : cases) {
        Load("<features>" + c.tree + "</features>");
        bool result = false;
        // Only the last step's result is kept.
        for (const auto& [id, select] : c.steps) result = SetFeature(database, id, select);
        EXPECT_EQ(States(), c.states) << c.what;
        EXPECT_EQ(result, c.lastResult) << c.what;
        // ResetAll clears the database before the next case loads.
        database.ResetAll();
    }
}

// Refreshing the aggregate states twice must not let A's exclusion of itself undo A or A1.
TEST_F(Features, SelfExceptingFeatureStaysWholeAcrossRefreshes) {
    Load(Subs(F("A", "", Subs(F("A1")) + Excepts(Ref("A")))));
    ASSERT_TRUE(SetFeature(database, "A", true));
    EXPECT_TRUE(Feature("A").Enabled2);
    AggregateState(*database.Features);
    AggregateState(*database.Features);
    EXPECT_EQ(States(), "A=1 A1=1");
}

// Applying Full reports P and both sub-features and then the type; deselecting S2 reports S2 and
// then its parent turning partial.
TEST_F(Features, NotificationsFollowEachChangeAndKeepEnabled2) {
    Load(Subs(F("P", "", Subs(F("S1") + F("S2")))) + "<installtypes><installtype id=\"Full\"><features>" +
         Ref("P") +
         "</features></installtype>"
         "</installtypes>");
    ASSERT_TRUE(SetActiveInstallType(database, "Full"));
    EXPECT_EQ(Notified(), "14:P=1 14:S1=1 14:S2=1 15:Full");
    EXPECT_TRUE(SetFeature(database, "S2", false));
    EXPECT_EQ(Notified(), "14:S2=0 14:P=2");
    // The partial parent has Enabled2 false, while the selected leaf has it true.
    EXPECT_FALSE(Feature("P").Enabled2);
    EXPECT_TRUE(Feature("S1").Enabled2);
}

TEST_F(Features, InstallTypesAndThePluginsChoices) {
    Load(Subs(F("A") + F("B") + F("C")) +
         "<installtypes>"
         "<installtype id=\"Typical\" default=\"1\"><features>" +
         Ref("A") + Ref("B") +
         "</features></installtype>"
         "<installtype id=\"Custom\" custom=\"1\"><features>" +
         Ref("C") +
         "</features></installtype>"
         "<installtype id=\"Hidden\" condition=\"0\"/>"
         "</installtypes>");
    // With an empty type name, the default type, Typical, is applied.
    PreselectFresh(database, "");
    EXPECT_EQ(database.ActiveInstallType, "Typical");
    EXPECT_EQ(States(), "A=1 B=1 C=0");

    // SetFeatureByPlugin answers 0 on success and -1 for an unknown ID, and it records only the
    // successful change.
    EXPECT_EQ(SetFeatureByPlugin(database, "B", false), 0);
    EXPECT_EQ(SetFeatureByPlugin(database, "Nothing", false), -1);
    EXPECT_EQ(database.ChangedFeatures.size(), 1u);
    ASSERT_TRUE(SetActiveInstallType(database, "Typical"));
    EXPECT_EQ(States(), "A=1 B=0 C=0") << "re-applying keeps the plug-in's choice";

    // A type whose condition fails and an unknown type are both refused.
    EXPECT_FALSE(SetActiveInstallType(database, "Hidden"));
    EXPECT_FALSE(SetActiveInstallType(database, "Unknown"));
    EXPECT_EQ(database.ChangedFeatures.size(), 1u) << "a failed switch changes nothing";
    EXPECT_EQ(database.ActiveInstallType, "Typical");

    // Switching to a different type clears the plug-in's changes.
    ASSERT_TRUE(SetActiveInstallType(database, "Custom"));
    EXPECT_TRUE(database.ChangedFeatures.empty());
    EXPECT_EQ(States(), "A=0 B=0 C=1");
    ASSERT_TRUE(SetActiveInstallType(database, "Typical"));
    EXPECT_EQ(States(), "A=1 B=1 C=0") << "another type forgot the plug-in's choice";
}

// With no install types, a fresh run selects every enabled feature; Off, whose condition fails, is
// absent.
TEST_F(Features, PreselectWithoutInstallTypesAndOnResume) {
    Load(Subs(F("A", "", Subs(F("A1"))) + F("Off", "condition=\"0\"")));
    PreselectFresh(database, "");
    EXPECT_EQ(States(), "A=1 A1=1");

    Load(Subs(F("A", "enabled2=\"1\"", Subs(F("A1", "enabled2=\"1\"") + F("A2"))) + F("B")) +
         "<installtypes><installtype id=\"T\"/></installtypes>");
    // The saved type is matched regardless of case, and enabled2 restores each feature: A, with
    // only A1 restored, is partial.
    database.ActiveInstallType = "t";
    PreselectResumed(database);
    EXPECT_EQ(database.InstallTypes->Current, database.InstallTypes->FindByID("T"));
    EXPECT_EQ(States(), "A=2 A1=1 A2=0 B=0");
}

// Sizes are x 100, y 20, z 3 with a false condition, and q unknown. With A, B and C selected the
// total is 100 + 20: x counts once though two features list it, z is skipped and q adds nothing.
TEST_F(Features, SizesCountEachComponentOncePerTotal) {
    Load("<components><component id=\"x\" size=\"100\"/><component id=\"y\" size=\"20\"/>"
         "<component id=\"z\" size=\"3\" condition=\"0\"/></components>" +
         Subs(F("A", "", Components("xz")) + F("B", "", Components("xy")) + F("C", "", Components("q"))));
    EXPECT_EQ(GetSelectionSize(database), 0);
    SetFeature(database, "A", true);
    SetFeature(database, "B", true);
    SetFeature(database, "C", true);
    EXPECT_EQ(GetSelectionSize(database), 120);
    EXPECT_EQ(GetFeatureSize(Feature("B"), true), 120);
    // x is still counted through B after A is deselected.
    SetFeature(database, "A", false);
    EXPECT_EQ(GetFeaturesSize(*database.Features, true), 120);
    EXPECT_EQ(GetFeaturesSize(*database.Features, false), 120);

    Load("<components><component id=\"x\" size=\"100\"/><component id=\"y\" size=\"20\"/></components>");
    EXPECT_EQ(GetSelectionSize(database), 120) << "without features, every component";
}

// A lists z before any z exists, and the total must follow later edits to the component list.
TEST_F(Features, SizesFollowChangesOfTheComponentList) {
    Load("<components><component id=\"x\" size=\"100\"/><component id=\"y\" size=\"20\"/></components>" +
         Subs(F("A", "", Components("xyz"))));
    SetFeature(database, "A", true);
    EXPECT_EQ(GetSelectionSize(database), 120);
    TtwComponent& z = database.Components->AddNew();
    z.ID = "z";
    z.Size = 3;
    // 100 + 20 + 3.
    EXPECT_EQ(GetSelectionSize(database), 123) << "an appended component";
    database.Components->Delete(0);
    // Deleting x leaves y and z: 20 + 3.
    EXPECT_EQ(GetSelectionSize(database), 23) << "a deleted one";
    (*database.Components)[0].ID = "w";
    // Renaming y to w leaves only z's 3.
    EXPECT_EQ(GetSelectionSize(database), 3) << "a renamed one no longer answers to its old ID";
    database.Components->InvalidateIndex();
    (*database.Components)[0].ID = "x";
    // After InvalidateIndex, the former y, now named x, counts again: 20 + 3.
    EXPECT_EQ(GetSelectionSize(database), 23) << "renamed after the index was dropped";
}

// App depends on its sub-feature Lib; App's required sub-feature Core depends on App.
const std::string kEndlessCascade = Subs(
    F("App", "", Subs(F("Core", "required=\"1\"", Depends(Ref("App"))) + F("Lib")) + Depends(Ref("Lib"))));

// Minimal lists no feature, yet Core, being required, is selected and brings App and then App's
// dependency Lib; each cascade below must end.
TEST_F(Features, CascadesThatCouldUndoEachOtherEnd) {
    Load(kEndlessCascade + "<installtypes><installtype id=\"Minimal\"/><installtype id=\"Full\"><features>" +
         Ref("App") + "</features></installtype></installtypes>");
    ASSERT_TRUE(SetActiveInstallType(database, "Minimal"));
    EXPECT_EQ(States(), "App=1 Core=1 Lib=1") << "the required Core brings App back";
    EXPECT_TRUE(SetFeature(database, "App", false));
    EXPECT_EQ(States(), "App=0 Core=0 Lib=0");
    ASSERT_TRUE(SetActiveInstallType(database, "Full"));
    EXPECT_EQ(States(), "App=1 Core=1 Lib=1");
    // Deselecting Lib turns off App, which depends on it, and then Core, which depends on App.
    EXPECT_TRUE(SetFeature(database, "Lib", false));
    EXPECT_EQ(States(), "App=0 Core=0 Lib=0");
}

// Each case must end with the shown states: of two features that exclude each other, the later
// selection stays on; depending on and excepting the same feature leaves the exception in force;
// unknown references are ignored.
TEST_F(Features, TangledReferencesEnd) {
    // Of three features named X, selecting X selects the first and its sub-feature, while the
    // third, which depends on X, stays off.
    const SelectionCase cases[] = {
        {"a cycle through Depends",
         F("A", "", Depends(Ref("B"))) + F("B", "", Depends(Ref("C"))) + F("C", "", Depends(Ref("A"))),
         {{"B", true}},
         "A=1 B=1 C=1",
         true},
        {"deselecting inside a cycle",
         F("A", "", Depends(Ref("B"))) + F("B", "", Depends(Ref("A"))),
         {{"A", true}, {"B", false}},
         "A=0 B=0",
         true},
        {"depending on and excluding the same feature",
         F("A", "", Depends(Ref("B")) + Excepts(Ref("B"))) + F("B"),
         {{"B", true}, {"A", true}},
         "A=1 B=0",
         true},
        {"two features that exclude each other",
         F("A", "", Excepts(Ref("B"))) + F("B", "", Excepts(Ref("A"))),
         {{"A", true}, {"B", true}},
         "A=0 B=1",
         true},
        {"references to unknown features and components",
         F("A", "", Depends(Ref("Nowhere")) + Excepts(Ref("Nobody")) + Components("q")),
         {{"A", true}},
         "A=1",
         true},
        {"features sharing an ID are told apart by the walk",
         F("X", "", Subs(F("X"))) + F("X", "", Depends(Ref("X"))),
         {{"X", true}},
         "X=1 X=1 X=0",
         true},
    };
    for (const auto& c : cases) {
        Load("<features>" + c.tree + "</features>");
        bool result = false;
        for (const auto& [id, select] : c.steps) result = SetFeature(database, id, select);
        EXPECT_EQ(States(), c.states) << c.what;
        EXPECT_EQ(result, c.lastResult) << c.what;
        database.ResetAll();
    }
}

// enabled2 applies to each feature itself, not through a lookup by ID, so the middle X stays off;
// SetFeature on a feature reference then selects exactly that one.
TEST_F(Features, DuplicateIDsOnResumeAndInTheWalk) {
    Load(Subs(F("X", "enabled2=\"1\"") + F("X") + F("X", "enabled2=\"1\"")));
    PreselectResumed(database);
    EXPECT_EQ(States(), "X=1 X=0 X=1");
    TtwFeature& second = (*database.Features)[1];
    EXPECT_TRUE(SetFeature(second, true));
    EXPECT_EQ(States(), "X=1 X=1 X=1");
}

// The 5000-deep chain is built directly, each feature holding component c, and the deepest one
// depends on F0.
TEST_F(Features, AChainThousandsDeepNeedsNoDeepStack) {
    constexpr int depth = 5000;
    std::vector<TtwFeatures*> lists{database.Features.get()};
    for (int i = 0; i < depth; ++i) {
        TtwFeature& feature = lists.back()->AddNew();
        feature.ID = "F" + std::to_string(i);
        feature.Components->AddNew().ID = "c";
        lists.push_back(feature.Features.get());
    }
    (*lists[depth - 1])[0].Depends->AddNew().ID = "F0"; // the deepest one needs the top one
    database.Components->AddNew().ID = "c";
    (*database.Components)[0].Size = 7;
    // Selecting F4999 pulls in F0 through the dependency, and F0 selects its sub-features down the
    // chain.
    ASSERT_TRUE(SetFeature(database, "F4999", true));
    EXPECT_EQ(States().substr(0, 14), "F0=1 F1=1 F2=1");
    // c counts once: 7.
    EXPECT_EQ(GetSelectionSize(database), 7);
    ASSERT_TRUE(SetFeature(database, "F2500", false));
    // Deselecting F2500 leaves F0 partial, state 2.
    EXPECT_EQ(GetState((*database.Features)[0]), 2);
    // Deselecting F0 must turn every feature off.
    ASSERT_TRUE(SetFeature(database, "F0", false));
    int selected = 0;
    ForEachFeature(*database.Features, [&](TtwFeature& feature, int) { selected += feature.Selected; });
    EXPECT_EQ(selected, 0);
    // Clearing from the deepest list upwards means each Clear finds the child lists of its
    // features already empty.
    for (auto list = lists.rbegin(); list != lists.rend(); ++list) (*list)->Clear(); // a shallow release
}

// Kept, Changed and Gone were installed before; recorded holds each one's components, and "kept"
// matches Kept regardless of case.
TEST_F(Features, FeatureActionsOfAMaintenanceRun) {
    Load(Subs(F("Kept", "", Components("ab")) + F("Changed", "", Components("c")) + F("Gone") + F("New") +
              F("Part", "", Subs(F("P1") + F("P2")))));
    SetFeature(database, "Kept", true);
    SetFeature(database, "Changed", true);
    SetFeature(database, "New", true);
    SetFeature(database, "P1", true);
    // In tree order, Kept (selected) gets actnoreinstall, Changed (selected) and Gone (off) get
    // actremove, and New and P1 (selected, not installed) get actinstall; Part, which is partial,
    // and P2, which is off, get no entry.
    const TRecordedFeatures recorded = {{"kept", {"B", "z"}}, {"Changed", {"c", "d"}}, {"Gone", {}}};
    TFeaturesList list;
    BuildFeatureActions(list, database, {"Kept", "Changed", "Gone"}, recorded);
    EXPECT_EQ(list.SaveToText(TFeaturesList::RootElement),
              "<featureslist>\r\n"
              "\t<feature action=\"actnoreinstall\" id=\"Kept\"/>\r\n"
              "\t<feature action=\"actremove\" id=\"Changed\"/>\r\n"
              "\t<feature action=\"actremove\" id=\"Gone\"/>\r\n"
              "\t<feature action=\"actinstall\" id=\"New\"/>\r\n"
              "\t<feature action=\"actinstall\" id=\"P1\"/>\r\n"
              "</featureslist>\r\n");
    TFeaturesList loaded;
    // The saved text loads back into five entries that keep their actions.
    loaded.LoadFromText(list.SaveToText(TFeaturesList::RootElement), TFeaturesList::RootElement);
    ASSERT_EQ(loaded.Count(), 5);
    EXPECT_EQ(loaded[0].Action, actNoReinstall);
    EXPECT_EQ(loaded[4].Action, actInstall);
}

} // namespace
} // namespace tw::project
