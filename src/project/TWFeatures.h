// The feature tree and the install types of a project.
#pragma once

#include <memory>
#include <string>

#include "project/TWConditions.h"
#include "project/TWItems.h"

namespace tw::project {

class TtwFeature;

// A list of features: the top level or the sub-features of one feature, or references by ID (`Depends`,
// `Excepts`, the features of an install type).
class TtwFeatures : public xml::TXMLListOf<TtwFeature, TtwConditionObjectList> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;

    // The feature with the ID in the tree below this list (an empty ID: the first enabled top-level one).
    // `parent` becomes the feature whose sub-list holds it (left alone at the top level); `next` becomes
    // its successor in a pre-order walk of the enabled tree, none at the end.
    TtwFeature* FindFeature(std::string_view id, TtwFeature*& parent, TtwFeature*& next);
    // The first enabled item at index `from` or later.
    TtwFeature* FirstEnabled(int from);

private:
    TtwFeature* Search(std::string_view id, TtwFeature*& parent, TtwFeature*& next, TtwFeature* holder);
};

class TtwFeature : public TtwConditionObject {
    TW_XML_CLASS

public:
    explicit TtwFeature(xml::TXMLObject* owner = nullptr) : TtwConditionObject(owner) { CreateLists(); }
    static constexpr std::string_view Element = "feature";

    std::string ID;
    std::string Name;
    std::string Description;
    bool Enabled2 = false; // the saved copy of "state is 1"
    bool Required = false;
    std::unique_ptr<TtwFeatures> Features;     // sub-features
    std::unique_ptr<TtwFeatures> Depends;      // references
    std::unique_ptr<TtwFeatures> Excepts;      // references
    std::unique_ptr<TtwComponents> Components; // references

    bool Selected = false;
    bool Partial = false;

    // Also locks the sub-features.
    void LockConditionCache(bool begin) override;
};

class TtwInstallType : public TtwConditionObject {
    TW_XML_CLASS

public:
    explicit TtwInstallType(xml::TXMLObject* owner = nullptr) : TtwConditionObject(owner) { CreateLists(); }
    static constexpr std::string_view Element = "installtype";

    std::string ID;
    std::string Name;
    std::string Description;
    bool Default = false;
    bool Custom = false;
    std::unique_ptr<TtwFeatures> Features; // references
};

class TtwInstallTypes : public xml::TXMLListOf<TtwInstallType> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;

    TtwInstallType* Current = nullptr; // the active install type

    // The enabled install type with the ID (an empty ID: the first enabled one); `next` becomes the next
    // enabled one after it, none if it is the last.
    TtwInstallType* FindInstallType(std::string_view id, TtwInstallType*& next);
    TtwInstallType* FirstEnabled(int from);
};

} // namespace tw::project
