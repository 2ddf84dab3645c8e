// Persistent tables of the project database and the silent settings.
#include "project/TWMainDatabase.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

const TXMLClass& TtwMainDatabase::StaticClass() {
    using D = TtwMainDatabase;
    // Registered once, on the first call; the eight lists from Variables to Languages are the ones
    // CreateLists builds in the constructor, while ChangedFeatures and the three callbacks have no
    // entry here, so they take no part in the XML mapping.
    static const TXMLClass info = MakeXMLClass<D, xml::TXMLObject>(
        "TtwMainDatabase",
        {Prop("Version", &D::Version), Prop("Password", &D::Password),
         Prop("TempFontsPath", &D::TempFontsPath), Prop("TempGACPath", &D::TempGACPath),
         Prop("TempBackupPath", &D::TempBackupPath), Prop("InstallState", &D::InstallState),
         Prop("InstallStateData", &D::InstallStateData), Prop("InstallMode", &D::InstallMode),
         Prop("ActiveInstallType", &D::ActiveInstallType), Prop("RebootOnFinish", &D::RebootOnFinish),
         Prop("Variables", &D::Variables), Prop("Packages", &D::Packages), Prop("Components", &D::Components),
         Prop("Features", &D::Features), Prop("InstallTypes", &D::InstallTypes),
         Prop("LaunchConditions", &D::LaunchConditions), Prop("Events", &D::Events),
         Prop("Languages", &D::Languages)});
    return info;
}

const TXMLClass& TtwSilentSettings::StaticClass() {
    // The silent settings reuse the database's property names for their three members, so an
    // ActiveInstallType, Variables or Features element has the same name in both documents.
    static const TXMLClass info = MakeXMLClass<TtwSilentSettings, xml::TXMLObject>(
        "TtwSilentSettings",
        {Prop("ActiveInstallType", &TtwSilentSettings::ActiveInstallType),
         Prop("Variables", &TtwSilentSettings::Variables), Prop("Features", &TtwSilentSettings::Features)});
    return info;
}

} // namespace tw::project
