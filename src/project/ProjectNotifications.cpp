// The database hooks that carry the selection's and the language's changes to the notifications.
#include "project/ProjectNotifications.h"

#include "project/FeatureSelection.h"

namespace tw::project {

void InstallProjectNotifications(TtwMainDatabase& database, TtwProjectNotifications* notifications) {
    database.OnFeatureChange = [notifications](TtwFeature& feature) {
        const int state = GetState(feature);
        if (notifications) notifications->FeatureStateChanged(feature.ID, state);
        feature.Enabled2 = state == 1;
    };
    database.OnInstallTypeChange = [notifications](TtwInstallType& installType) {
        if (notifications) notifications->InstallTypeChanged(installType.ID);
    };
    database.OnLanguageChange = [notifications](const std::string& lngID) {
        if (notifications) notifications->LanguageChanged(lngID);
    };
}

} // namespace tw::project
