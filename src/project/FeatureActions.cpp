// The featureslist document and the comparison of the selection with the installed copy.
#include "project/FeatureActions.h"

#include <unordered_map>
#include <unordered_set>

#include "project/FeatureSelection.h"
#include "system/nvIniFile.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// The names follow the enum's order, so each value's number is its index here, from actNone at 0
// to actNoReinstall at 3.
xml::ValueNames EnumValueNames(TFeatureAction) {
    static constexpr const char* names[] = {"actNone", "actInstall", "actRemove", "actNoReinstall"};
    return names;
}

// A function-local static, so the property list of "feature" elements (ID and Action) is built
// once, on first use.
const TXMLClass& TFeature::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TFeature, xml::TXMLObject>(
        "TFeature", {Prop("ID", &TFeature::ID), Prop("Action", &TFeature::Action)});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TFeaturesList, xml::TXMLObjectList)

TFeature& AddFeature(TFeaturesList& list, std::string_view id) {
    TFeature& item = list.AddNew();
    item.ID = id;
    return item;
}

// The IDs come back in the order that ReadIniSection gives them.
std::vector<std::string> ReadInstalledFeatures(std::string_view logFile) {
    std::vector<std::string> ids;
    system::ReadIniSection(logFile, "InstalledFeature", ids);
    return ids;
}

namespace {

// The feature's component references match what the installed copy recorded for it.
bool IsUnchanged(const TtwFeature& feature, const TRecordedFeatures& recorded) {
    // A feature that the installed copy never recorded counts as changed.
    auto found = recorded.find(feature.ID);
    if (found == recorded.end()) return false;
    // A missing component list counts as zero components, so a feature recorded with no components
    // and having none now is unchanged.
    const int count = feature.Components ? feature.Components->Count() : 0;
    if (int(found->second.size()) != count) return false;
    if (count == 0) return true;
    const std::unordered_set<std::string, TextHash, TextEqual> components(found->second.begin(),
                                                                          found->second.end());
    for (int i = 0; i < count; ++i)
        if (components.contains((*feature.Components)[i].ID)) return true;
    return false;
}

} // namespace

void BuildFeatureActions(TFeaturesList& list, TtwMainDatabase& database,
                         const std::vector<std::string>& installedIDs, const TRecordedFeatures& recorded) {
    // Maps each ID to its list item, with case ignored, so that a selected feature finds the item
    // of its installed copy.
    std::unordered_map<std::string, TFeature*, TextHash, TextEqual> byID;
    // Installed features come first, each with actNone until the tree walk below gives it an
    // action.
    for (const std::string& id : installedIDs) byID.try_emplace(id, &AddFeature(list, id));
    ForEachFeature(*database.Features, [&](TtwFeature& feature, int) {
        if (!feature.Selected) return;
        auto found = byID.find(feature.ID);
        if (found != byID.end())
            found->second->Action = IsUnchanged(feature, recorded) ? actNoReinstall : actRemove;
        else if (GetState(feature) == 1) {
            TFeature& added = AddFeature(list, feature.ID);
            added.Action = actInstall;
            byID.try_emplace(feature.ID, &added);
        }
    });
    // An installed feature still at actNone was not selected in the tree, so it is removed.
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].Action == actNone) list[i].Action = actRemove;
}

} // namespace tw::project
