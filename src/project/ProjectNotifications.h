// The notifications that changes of the selection and the language send to the plug-ins: one interface that
// the engine implements with its dispatcher, and a record of them for the tools and the tests.
#pragma once

#include <string>
#include <vector>

#include "project/TWMainDatabase.h"

namespace tw::project {

class TtwProjectNotifications {
public:
    virtual ~TtwProjectNotifications() = default;
    // EV_FEATURESTATECHANGED: a feature's state (0, 1 or 2) has changed.
    virtual void FeatureStateChanged(const std::string& featureID, int state) = 0;
    // EV_INSTALLTYPECHANGED: an install type has been applied.
    virtual void InstallTypeChanged(const std::string& installTypeID) = 0;
    // EV_LANGUAGECHANGED: another language has been chosen.
    virtual void LanguageChanged(const std::string& lngID) = 0;
};

// The event numbers the engine sends them as.
constexpr int EV_LANGUAGECHANGED = 6;
constexpr int EV_FEATURESTATECHANGED = 14;
constexpr int EV_INSTALLTYPECHANGED = 15;

// Keeps the notifications in order.
class TtwProjectNotificationRecord : public TtwProjectNotifications {
public:
    struct Entry {
        int event;
        std::string id; // the feature's, install type's or language's
        int state;      // a feature's new state; 0 otherwise
    };
    std::vector<Entry> Entries;

    void FeatureStateChanged(const std::string& featureID, int state) override {
        Entries.push_back({EV_FEATURESTATECHANGED, featureID, state});
    }
    void InstallTypeChanged(const std::string& installTypeID) override {
        Entries.push_back({EV_INSTALLTYPECHANGED, installTypeID, 0});
    }
    void LanguageChanged(const std::string& lngID) override {
        Entries.push_back({EV_LANGUAGECHANGED, lngID, 0});
    }
};

// Installs the database's hooks so that every change reaches `notifications` and a feature's saved copy
// `Enabled2` follows its state. nullptr keeps `Enabled2` in step and sends nothing.
void InstallProjectNotifications(TtwMainDatabase& database, TtwProjectNotifications* notifications);

} // namespace tw::project
