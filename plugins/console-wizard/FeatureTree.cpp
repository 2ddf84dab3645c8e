// Feature rows: "[x]" selected, "[~]" partly selected, "[ ]" not selected, indented by depth.
#include "FeatureTree.h"

#include <algorithm>
#include <cstdio>

namespace wizard {

namespace {

// Deeper levels keep the indentation of this one, so a very deep tree still fits the screen.
constexpr int kMaxIndent = 12;

// State 1 draws the selected box and 2 the partly selected one; every other value, 0 included,
// draws the empty box.
const char* Mark(int state) {
    return state == 1 ? "[x] " : state == 2 ? "[~] " : "[ ] ";
}

} // namespace

// The thresholds are binary: 1023 gives "1023 KB", 1536 gives "1.5 MB", and 3 * 1024 * 1024 gives
// "3.0 GB"; the buffer of 32 easily holds any 64-bit count.
std::string SizeText(int64_t kilobytes) {
    char text[32];
    if (kilobytes < 1024)
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(kilobytes));
    else if (kilobytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", kilobytes / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f GB", kilobytes / (1024.0 * 1024.0));
    return text;
}

// Sizes are fetched once per load, while states are read again after every toggle through
// RefreshStates; features_, sizes_ and states_ stay index-aligned, which Rows and SelectedNames
// rely on.
void FeatureTree::Load() {
    features_ = engine_.Features();
    sizes_.clear();
    for (const Feature& feature : features_) sizes_.push_back(engine_.FeatureSizeKB(feature.id));
    RefreshStates();
}

void FeatureTree::RefreshStates() {
    states_.clear();
    for (const Feature& feature : features_) states_.push_back(engine_.FeatureState(feature.id));
}

std::vector<std::string> FeatureTree::Rows() const {
    std::vector<std::string> rows;
    const std::string required = texts_.Get("Wizard.Required");
    for (std::size_t i = 0; i < features_.size(); ++i) {
        const Feature& feature = features_[i];
        // Two blanks per level up to kMaxIndent: a feature at depth 15 gets 24 blanks and then "+3
        // " to show the three levels not drawn.
        std::string row(std::min(feature.depth, kMaxIndent) * 2, ' ');
        if (feature.depth > kMaxIndent) row += "+" + std::to_string(feature.depth - kMaxIndent) + " ";
        row += Mark(states_[i]) + feature.name + "  " + SizeText(sizes_[i]);
        if (feature.required) row += " (" + required + ")";
        rows.push_back(row);
    }
    return rows;
}

std::string FeatureTree::Toggle(int index) {
    if (index < 0 || index >= static_cast<int>(features_.size())) return "";
    const Feature& feature = features_[index];
    // Any state other than 0, partly selected included, is switched off; only an unselected
    // feature is switched on.
    const bool select = states_[index] == 0;
    // Cleared before the engine call, so changed_ holds only the ids that Changed receives while
    // this one SetFeatureState runs.
    changed_.clear();
    const bool done = engine_.SetFeatureState(feature.id, select);
    RefreshStates();
    // States are refreshed first, so the rows are current either way; a refused required feature
    // gives the refusal notice instead of the list of other changes.
    if (!done && feature.required) return texts_.Get("Wizard.RequiredRefused", {feature.name});
    std::string others;
    for (std::size_t i = 0; i < features_.size(); ++i) {
        // The switched feature itself is left out even when reported; names come in tree order,
        // not in the order the engine reported them.
        if (static_cast<int>(i) == index) continue;
        if (std::find(changed_.begin(), changed_.end(), features_[i].id) == changed_.end()) continue;
        others += (others.empty() ? "" : ", ") + features_[i].name;
    }
    changed_.clear();
    return others.empty() ? "" : texts_.Get("Wizard.AlsoChanged", {others});
}

std::vector<std::string> FeatureTree::SelectedNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < features_.size(); ++i)
        if (states_[i] != 0) names.push_back(features_[i].name);
    return names;
}

} // namespace wizard
