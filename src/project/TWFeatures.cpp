// Persistent tables and lookups of features and install types.
#include "project/TWFeatures.h"

#include <algorithm>

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

namespace {
// A negative `from` is clamped to 0, and a `from` at or past Count() yields null.
template <class List> auto* FirstEnabledIn(List& list, int from) {
    for (int i = std::max(from, 0); i < list.Count(); ++i)
        if (list[i].IsEnabled()) return &list[i];
    // The cast gives null the element pointer type, so both returns deduce the same `auto`.
    return static_cast<decltype(&list[0])>(nullptr);
}
} // namespace

TW_XML_CLASS_WITHOUT_PROPERTIES(TtwFeatures, TtwConditionObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwInstallTypes, xml::TXMLObjectList)

const TXMLClass& TtwFeature::StaticClass() {
    // Selected and Partial are not in this table, so they are not loaded or saved; Enabled2 is.
    static const TXMLClass info = MakeXMLClass<TtwFeature, TtwConditionObject>(
        "TtwFeature", {Prop("ID", &TtwFeature::ID), Prop("Name", &TtwFeature::Name),
                       Prop("Description", &TtwFeature::Description), Prop("Enabled2", &TtwFeature::Enabled2),
                       Prop("Required", &TtwFeature::Required), Prop("Features", &TtwFeature::Features),
                       Prop("Depends", &TtwFeature::Depends), Prop("Excepts", &TtwFeature::Excepts),
                       Prop("Components", &TtwFeature::Components)});
    return info;
}

void TtwFeature::LockConditionCache(bool begin) {
    TtwConditionObject::LockConditionCache(begin);
    // Passes the lock down to the sub-features, so a lock on the top list covers the whole tree.
    if (Features) Features->LockConditionCache(begin);
}

const TXMLClass& TtwInstallType::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwInstallType, TtwConditionObject>(
        "TtwInstallType",
        {Prop("ID", &TtwInstallType::ID), Prop("Name", &TtwInstallType::Name),
         Prop("Description", &TtwInstallType::Description), Prop("Default", &TtwInstallType::Default),
         Prop("Custom", &TtwInstallType::Custom), Prop("Features", &TtwInstallType::Features)});
    return info;
}

TtwFeature* TtwFeatures::FindFeature(std::string_view id, TtwFeature*& parent, TtwFeature*& next) {
    // Held for the whole search, so each feature's condition is evaluated at most once, including
    // in the FirstEnabled calls for `next`.
    TtwConditionCacheLock lock(*this);
    // Only `next` is reset. `parent` is written only for a match below the top level, so a
    // top-level match leaves the caller's value.
    next = nullptr;
    return Search(id, parent, next, nullptr);
}

TtwFeature* TtwFeatures::Search(std::string_view id, TtwFeature*& parent, TtwFeature*& next,
                                TtwFeature* holder) {
    for (int i = 0; i < Count(); ++i) {
        TtwFeature& feature = (*this)[i];
        // A disabled feature is skipped together with its whole subtree.
        if (!feature.IsEnabled()) continue;
        TtwFeature* found = nullptr;
        // An empty ID matches the first enabled feature. On a match, `next` is its first enabled
        // child, the pre-order successor.
        if (id.empty() || SameText(feature.ID, id)) {
            found = &feature;
            next = feature.Features->FirstEnabled(0);
            if (holder) parent = holder;
        } else if (feature.Features->Count() > 0) {
            // This feature becomes the holder, so a match in its sub-list reports it as `parent`.
            found = feature.Features->Search(id, parent, next, &feature);
        }
        if (!found) continue;
        // Each level fills a still-empty `next` with its own following enabled item as the
        // recursion returns. Example: top level A{B, C}, D; finding C leaves `next` null in A's
        // sub-list, then the top level sets it to D.
        if (!next) next = FirstEnabled(i + 1);
        return found;
    }
    return nullptr;
}

TtwFeature* TtwFeatures::FirstEnabled(int from) {
    return FirstEnabledIn(*this, from);
}

TtwInstallType* TtwInstallTypes::FindInstallType(std::string_view id, TtwInstallType*& next) {
    next = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TtwInstallType& type = (*this)[i];
        // The ID is compared ignoring case; a disabled match is passed over, so a later enabled
        // type with the same ID can still match.
        if ((id.empty() || SameText(type.ID, id)) && type.IsEnabled()) {
            // `next` is the first enabled type after the match, or null when it is the last
            // enabled one.
            next = FirstEnabled(i + 1);
            return &type;
        }
    }
    return nullptr;
}

TtwInstallType* TtwInstallTypes::FirstEnabled(int from) {
    return FirstEnabledIn(*this, from);
}

} // namespace tw::project
