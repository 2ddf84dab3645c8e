// The project database of a run (root element "tw2project") and the silent settings of an installation
// (root element "silentsettings").
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/AsciiCase.h"
#include "project/TWActions.h"
#include "project/TWFeatures.h"
#include "project/TWItems.h"
#include "project/TWLanguages.h"
#include "project/TWPackages.h"
#include "project/TWParams.h"

namespace tw::project {

class TtwMainDatabase : public xml::TXMLObject {
    TW_XML_CLASS

public:
    explicit TtwMainDatabase(xml::TXMLObject* owner = nullptr) : TXMLObject(owner) { CreateLists(); }
    static constexpr std::string_view RootElement = "tw2project";

    std::string Version;
    std::string Password;
    std::string TempFontsPath;
    std::string TempGACPath;
    std::string TempBackupPath;
    TtwInstallState InstallState = isUnknown;
    std::string InstallStateData;
    TtwInstallMode InstallMode = imUnknown;
    std::string ActiveInstallType; // the ID of an install type
    bool RebootOnFinish = false;
    std::unique_ptr<TtwVariables> Variables;
    std::unique_ptr<TtwPackages> Packages;
    std::unique_ptr<TtwComponents> Components;
    std::unique_ptr<TtwFeatures> Features;
    std::unique_ptr<TtwInstallTypes> InstallTypes;
    std::unique_ptr<TtwLaunchConditions> LaunchConditions;
    std::unique_ptr<TtwEvents> Events;
    std::unique_ptr<TtwLngTables> Languages;

    // The IDs of the features a plug-in set since the install type last changed; sorted, no duplicates.
    std::set<std::string, TextLess> ChangedFeatures;
    std::function<void(TtwInstallType& installType)> OnInstallTypeChange;
    std::function<void(TtwFeature& feature)> OnFeatureChange;
    // Called when another language has been chosen.
    std::function<void(const std::string& lngID)> OnLanguageChange;
};

class TtwSilentSettings : public xml::TXMLObject {
    TW_XML_CLASS

public:
    explicit TtwSilentSettings(xml::TXMLObject* owner = nullptr) : TXMLObject(owner) { CreateLists(); }
    static constexpr std::string_view RootElement = "silentsettings";

    std::string ActiveInstallType;
    std::unique_ptr<TtwVariables> Variables;
    std::unique_ptr<TtwFeatures> Features; // references
};

} // namespace tw::project
