// The selection state of the feature tree: required features, exclusions, dependencies in both directions,
// the sub-feature cascade, parents brought in line with their sub-features, install types, the notifications
// of every change and the size of a selection.
//
// Every operation ends, however the project's references are tangled (cycles through Depends, a feature
// that depends on and excludes the same one, references to unknown features): within one step (the span of
// one exclusion list) a feature whose selection has changed is not changed back, except that an exclusion
// may still switch it off; and a feature never excludes itself. Each operation walks the tree a bounded
// number of times through an index of IDs and dependents, so its cost grows linearly with the project.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "project/TWMainDatabase.h"

namespace tw::project {

// 0 when not selected, 1 when selected, 2 when selected partly.
int GetState(const TtwFeature& feature);

// Visits the enabled features in pre-order (each parent before its sub-features) with their depth (0 at
// the top level). The tree itself is walked, so features that share an ID are each visited once, and a
// tree of any depth needs no deep call stack.
void ForEachFeature(TtwFeatures& features, const std::function<void(TtwFeature& feature, int depth)>& visit);

// The core rule: selects or deselects a feature with everything that follows from it. Features in the
// database's ChangedFeatures are left alone when `respectChanged`.
void SetFeatureState(TtwFeature& feature, bool select, bool cascade = true, bool respectChanged = false,
                     bool partial = false);
// Brings a parent in line with its sub-features (bottom-up) and answers its state.
int RefreshState(TtwFeature& feature);
// RefreshState over the enabled items: 0 when none is selected or there is none, 1 or 2.
int AggregateState(TtwFeatures& features);

// Makes the enabled install type with the ID active and selects its features; false (and nothing changed)
// when there is no such enabled install type.
bool SetActiveInstallType(TtwMainDatabase& database, std::string_view id);
// True when the feature ends in the requested selection; false for an unknown ID.
bool SetFeature(TtwMainDatabase& database, std::string_view id, bool select);
// The same for one feature object (features are not always told apart by their IDs).
bool SetFeature(TtwFeature& feature, bool select);
// A plug-in's switch: 0 and the ID remembered in ChangedFeatures when SetFeature succeeds, else -1.
int SetFeatureByPlugin(TtwMainDatabase& database, std::string_view id, bool select);

// The initial selection of a new run: the install type named by the silent settings, else the first
// enabled default one, else the first; without install types every enabled top-level feature.
void PreselectFresh(TtwMainDatabase& database, std::string_view silentInstallType);
// The selection of a resumed run: the active install type becomes current and every feature, in tree order,
// takes the selection saved in its Enabled2.
void PreselectResumed(TtwMainDatabase& database);

// Kilobytes; a component shared by several features counts once per total.
int64_t GetFeatureSize(TtwFeature& feature, bool onlySelected);
int64_t GetFeaturesSize(TtwFeatures& features, bool onlySelected);
// The selected features' size, or every component's when the project has no features.
int64_t GetSelectionSize(TtwMainDatabase& database);

} // namespace tw::project
