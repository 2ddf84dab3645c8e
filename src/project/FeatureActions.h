// The per-feature actions of a maintenance run: which features to install, keep or remove (the
// "featureslist" document, saved with the state of a suspended run).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiCase.h"
#include "project/TWMainDatabase.h"

namespace tw::project {

enum TFeatureAction : uint8_t { actNone, actInstall, actRemove, actNoReinstall };
xml::ValueNames EnumValueNames(TFeatureAction);

class TFeature : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;
    static constexpr std::string_view Element = "feature";

    std::string ID;
    TFeatureAction Action = actNone;
};

class TFeaturesList : public xml::TXMLListOf<TFeature> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
    static constexpr std::string_view RootElement = "featureslist";
};

// A new item with the ID and no action, appended.
TFeature& AddFeature(TFeaturesList& list, std::string_view id);

// What the uninstall data of the installed copy records: per feature ID, the IDs of its components.
using TRecordedFeatures = std::map<std::string, std::vector<std::string>, TextLess>;

// The feature IDs listed in the install log's section "InstalledFeature".
std::vector<std::string> ReadInstalledFeatures(std::string_view logFile);

// Fills the (empty) list: every installed feature, then for each selected feature of the tree
// actNoReinstall when it is unchanged against `recorded` and actRemove otherwise, actInstall for a newly
// and wholly selected one; installed features no longer selected are removed.
void BuildFeatureActions(TFeaturesList& list, TtwMainDatabase& database,
                         const std::vector<std::string>& installedIDs, const TRecordedFeatures& recorded);

} // namespace tw::project
