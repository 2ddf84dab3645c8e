// The feature tree as the features page shows it: each feature with its depth, state and size, switched
// through the engine, which applies the rules of required and dependent features.
#pragma once

#include <string>
#include <vector>

#include "EngineLink.h"
#include "Texts.h"

namespace wizard {

class FeatureTree {
public:
    FeatureTree(EngineLink& engine, const Texts& texts) : engine_(engine), texts_(texts) {}

    void Load();
    bool Empty() const { return features_.empty(); }
    std::vector<std::string> Rows() const;
    // Switches feature `index` on or off; the notice says what else changed or why nothing did.
    std::string Toggle(int index);
    // Called for every change the engine reports while a feature is switched.
    void Changed(const std::string& id) { changed_.push_back(id); }
    // The names of the features that will be installed.
    std::vector<std::string> SelectedNames() const;

private:
    void RefreshStates();

    EngineLink& engine_;
    const Texts& texts_;
    std::vector<Feature> features_;
    std::vector<int> states_;
    std::vector<int64_t> sizes_;
    std::vector<std::string> changed_;
};

// A size in kilobytes as people read it: "640 KB", "1.5 MB", "12.0 GB".
std::string SizeText(int64_t kilobytes);

} // namespace wizard
