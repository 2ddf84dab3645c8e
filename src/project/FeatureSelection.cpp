// The feature selection rules, run as explicit state machines over an index of the enabled tree, so that
// neither deep trees nor long dependency chains need a deep call stack and no rule rescans the tree.
#include "project/FeatureSelection.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/AsciiCase.h"

namespace tw::project {

namespace {

using IdSet = std::unordered_set<std::string, TextHash, TextEqual>;

// A missing sub-feature list counts the same as an empty one.
bool HasSubFeatures(const TtwFeature& feature) {
    return feature.Features && feature.Features->Count() > 0;
}

// Treats a missing list as empty, so callers can loop over its count without a null check.
template <class List> int CountOf(const std::unique_ptr<List>& list) {
    return list ? list->Count() : 0;
}

// Pre-order over the enabled tree; `visit(feature, depth)` answers whether to descend into its sub-features.
template <class Visit> void WalkEnabled(TtwFeatures& top, Visit visit) {
    // An explicit stack of lists stands in for recursion; `next` is the index of the next item to
    // look at in that list.
    struct Level {
        TtwFeatures* list;
        int next;
    };
    std::vector<Level> levels{{&top, 0}};
    while (!levels.empty()) {
        Level& level = levels.back();
        // When a list runs out it is popped and the walk resumes in the parent's list after that
        // parent.
        if (level.next >= level.list->Count()) {
            levels.pop_back();
            continue;
        }
        TtwFeature& feature = (*level.list)[level.next++];
        // A disabled feature is skipped together with its whole subtree, since it is neither
        // visited nor pushed.
        if (!feature.IsEnabled()) continue;
        // The top list is level 0, so a sub-feature of a top-level feature has depth 1.
        const int depth = int(levels.size()) - 1;
        if (visit(feature, depth) && HasSubFeatures(feature)) levels.push_back({feature.Features.get(), 0});
    }
}

// The enabled tree of one operation by ID (the first in pre-order, as FindFeature finds it) and, per ID,
// the features that depend on it in tree order. Built at first use; the tree and its conditions stay as
// they are while the operation runs.
class FeatureIndex {
public:
    explicit FeatureIndex(TtwMainDatabase* database) : database_(database) {}

    TtwFeature* Find(std::string_view id) {
        Build();
        // An empty ID answers the first enabled top-level feature.
        if (id.empty()) return first_;
        auto found = byID_.find(id);
        return found == byID_.end() ? nullptr : found->second;
    }

    const std::vector<TtwFeature*>& DependentsOf(std::string_view id) {
        Build();
        // Unknown IDs get one shared empty list, so callers never check for a missing entry.
        static const std::vector<TtwFeature*> none;
        auto found = dependents_.find(id);
        return found == dependents_.end() ? none : found->second;
    }

private:
    void Build() {
        // built_ stays false while there is no database or tree, so a later call tries again.
        if (built_ || !database_ || !database_->Features) return;
        built_ = true;
        WalkEnabled(*database_->Features, [&](TtwFeature& feature, int depth) {
            if (!first_ && depth == 0) first_ = &feature;
            // try_emplace keeps the first entry, so of features that share an ID the first one in
            // pre-order wins.
            byID_.try_emplace(feature.ID, &feature);
            for (int i = 0; i < CountOf(feature.Depends); ++i) {
                auto& list = dependents_[(*feature.Depends)[i].ID];
                // A feature's Depends are handled together, so its entries sit next to each other
                // in each list; with Depends {B, B} it is added to B's dependents once.
                if (list.empty() || list.back() != &feature) list.push_back(&feature);
            }
            return true;
        });
    }

    TtwMainDatabase* database_;
    bool built_ = false;
    TtwFeature* first_ = nullptr;
    // Keyed by views of the features' own IDs, which stay as they are while the operation runs.
    std::unordered_map<std::string_view, TtwFeature*, TextHash, TextEqual> byID_;
    std::unordered_map<std::string_view, std::vector<TtwFeature*>, TextHash, TextEqual> dependents_;
};

// One outermost feature operation on a database: the conditions of the whole tree locked and its index.
struct Operation {
    TtwMainDatabase* database;
    FeatureIndex index;
};
// The outermost operation running on this thread; nested scopes on the same database share it.
thread_local Operation* currentOperation = nullptr;

class OperationScope {
public:
    explicit OperationScope(TtwMainDatabase* database) : previous_(currentOperation) {
        // Nested on the same database: nothing is owned, so the destructor leaves the outer
        // operation and the lock as they are.
        if (previous_ && previous_->database == database) return;
        own_.emplace(Operation{database, FeatureIndex(database)});
        // The cache is locked only if no one holds it yet, and unlocked only by the scope that
        // locked it.
        if (database && database->Features && database->Features->CacheLock == 0) {
            lockedTree_ = database->Features.get();
            lockedTree_->LockConditionCache(true);
        }
        currentOperation = &*own_;
    }
    ~OperationScope() {
        if (!own_) return;
        if (lockedTree_) lockedTree_->LockConditionCache(false);
        currentOperation = previous_;
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

    // Gives the running operation, which is the outer one when this scope is nested.
    Operation& operator*() const { return *currentOperation; }
    Operation* operator->() const { return currentOperation; }

private:
    Operation* previous_;
    std::optional<Operation> own_;
    TtwFeatures* lockedTree_ = nullptr;
};

// The database of the running operation, or the one that owns the object when none runs: the owner walk is
// as long as the tree is deep, so nested calls must not repeat it.
TtwMainDatabase* DatabaseOf(const xml::TXMLObject* object) {
    return currentOperation ? currentOperation->database : MainDatabaseOf(object);
}

// One step: the exclusion list shared by all nested calls, and the features whose selection it changed.
struct Step {
    // `changed` maps each feature to the selection it was last given in this step.
    IdSet excluded;
    std::unordered_map<const TtwFeature*, bool> changed;
};
thread_local Step* currentStep = nullptr;

class StepScope {
public:
    // Only the outermost scope owns the step; nested SetFeatureState calls share its exclusions
    // and changes.
    StepScope() : owner_(currentStep == nullptr) {
        if (owner_) currentStep = &own_;
    }
    ~StepScope() {
        if (owner_) currentStep = nullptr;
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

    Step& operator*() const { return *currentStep; }

private:
    bool owner_;
    Step own_;
};

// One SetFeatureState call with the place where it continues after a nested call.
struct Call {
    TtwFeature* feature;
    bool select;
    bool cascade = true;
    bool respectChanged = false;
    bool partial = false;
    bool byExclusion = false;     // switched off by an exclusion, which may change a feature back
    bool restoreRequired = false; // Required was cleared for this call
    int oldState = 0;
    int phase = 0;
    // Where a phase's loop resumes, over the exceptions, the sub-features or the dependencies;
    // reset to 0 at each phase change.
    int next = 0;
};

// A call runs BeginCall, then ApplyExcepts (selection only), ApplyState, Cascade and
// FollowDependencies, or stops at BeginCall.
enum Phase { BeginCall, ApplyExcepts, ApplyState, Cascade, FollowDependencies };

class StateMachine {
public:
    StateMachine(Operation& operation, Step& step) : operation_(operation), step_(step) {}

    // Each Advance moves the top call on until it pushes a nested call or finishes; the nested
    // call runs to its end before its caller resumes at its phase and `next`, as a recursive call
    // would.
    void Run(const Call& first) {
        Push(first, false);
        while (!calls_.empty()) Advance();
    }

private:
    void Push(Call call, bool clearRequired) {
        // Begin forces a Required feature to selected, so Required is cleared here to let an
        // exclusion or a dependency switch it off; Finish sets it again.
        if (clearRequired && call.feature->Required) {
            call.restoreRequired = true;
            call.feature->Required = false;
        }
        calls_.push_back(call);
    }

    void Finish() {
        if (calls_.back().restoreRequired) calls_.back().feature->Required = true;
        calls_.pop_back();
    }

    void Advance() {
        // Each handler returns right after Push, because push_back may reallocate calls_ and leave
        // `call` dangling.
        Call& call = calls_.back();
        switch (call.phase) {
        case BeginCall:
            return Begin(call);
        case ApplyExcepts:
            return Excepts(call);
        case ApplyState:
            return Apply(call);
        case Cascade:
            return CascadeToSubFeatures(call);
        default:
            return call.select ? SelectDependencies(call) : DeselectDependents(call);
        }
    }

    void Begin(Call& call) {
        TtwFeature& feature = *call.feature;
        TtwMainDatabase* database = operation_.database;
        // Features a plug-in changed are left alone when the call respects them, and disabled
        // features always are.
        if ((call.respectChanged && database && database->ChangedFeatures.contains(feature.ID)) ||
            !feature.IsEnabled())
            return Finish();
        // The state before the change, which Apply compares against to decide on the notification.
        call.oldState = GetState(feature);
        if (feature.Required) call.select = true;
        // A feature that an exclusion has hit in this step cannot be selected again within it.
        if (call.select && step_.excluded.contains(feature.ID)) return Finish();
        // Changing a feature back within the step could undo and redo the same changes without end.
        if (feature.Selected != call.select && !call.byExclusion && step_.changed.contains(&feature))
            return Finish();
        // A deselection skips the exceptions and goes straight to applying the state.
        call.phase = call.select ? ApplyExcepts : ApplyState;
    }

    void Excepts(Call& call) {
        TtwFeature& feature = *call.feature;
        while (call.next < CountOf(feature.Excepts)) {
            const std::string& id = (*feature.Excepts)[call.next++].ID;
            if (SameText(id, feature.ID)) continue; // a feature never excludes itself
            // Resolved through the index, so an exception names the first enabled feature with
            // that ID, and unknown IDs are skipped.
            TtwFeature* excluded = operation_.index.Find(id);
            if (!excluded || excluded == &feature) continue;
            // Recorded before the nested call, so any later attempt in this step to select the
            // excluded feature stops in Begin.
            step_.excluded.insert(excluded->ID);
            if (excluded->Selected)
                return Push({.feature = excluded, .select = false, .byExclusion = true}, true);
        }
        call.phase = ApplyState;
        call.next = 0;
    }

    void Apply(Call& call) {
        TtwFeature& feature = *call.feature;
        const bool wasSelected = feature.Selected;
        feature.Selected = call.select;
        feature.Partial = call.partial;
        // Only real changes are recorded; a call that gives a feature the selection it already has
        // leaves `changed` as it is.
        if (wasSelected != call.select) step_.changed[&feature] = call.select;
        call.phase = Cascade;
        // Notifies only when the 0/1/2 state differs, so going from selected to partly selected (1
        // to 2) notifies while selecting an already wholly selected feature does not.
        if (GetState(feature) != call.oldState && operation_.database && operation_.database->OnFeatureChange)
            operation_.database->OnFeatureChange(feature);
    }

    void CascadeToSubFeatures(Call& call) {
        TtwFeature& feature = *call.feature;
        if (call.cascade && call.next < CountOf(feature.Features)) {
            TtwFeature& sub = (*feature.Features)[call.next++];
            // Each sub-feature takes the same selection, never partly, and cascades in turn to its
            // own sub-features.
            return Push({.feature = &sub, .select = call.select}, false);
        }
        call.phase = FollowDependencies;
        call.next = 0;
    }

    void SelectDependencies(Call& call) {
        TtwFeature& feature = *call.feature;
        while (call.next < CountOf(feature.Depends)) {
            TtwFeature* needed = operation_.index.Find((*feature.Depends)[call.next++].ID);
            // Only dependencies that are found and not yet selected are pushed.
            if (needed && !needed->Selected) return Push({.feature = needed, .select = true}, false);
        }
        Finish();
    }

    void DeselectDependents(Call& call) {
        TtwFeature& feature = *call.feature;
        const std::vector<TtwFeature*>& dependents = operation_.index.DependentsOf(feature.ID);
        while (call.next < int(dependents.size())) {
            TtwFeature* dependent = dependents[std::size_t(call.next++)];
            // A feature that depends on itself is skipped; dependents are switched off with
            // Required cleared so a required one is not forced back on.
            if (dependent->ID != feature.ID && dependent->Selected)
                return Push({.feature = dependent, .select = false}, true);
        }
        Finish();
    }

    Operation& operation_;
    Step& step_;
    std::vector<Call> calls_;
};

void RunSetFeatureState(const Call& call) {
    // The operation is opened before the step, and both reuse outer ones when SetFeatureState is
    // called from inside another operation.
    OperationScope operation(DatabaseOf(call.feature));
    StepScope step;
    StateMachine(*operation, *step).Run(call);
}

// A parent's selection after its sub-features' aggregate state.
void ApplyAggregate(TtwFeature& feature, int aggregate) {
    // Cascade is false here, so bringing the parent in line never overwrites the sub-features it
    // was read from.
    if (aggregate == 1) return SetFeatureState(feature, true, false, false, false);
    if (aggregate == 2) return SetFeatureState(feature, true, false, false, true);
    if (!feature.Selected) return;
    // With none of its sub-features selected, a parent with components of its own stays selected
    // partly; without any it is switched off.
    if (CountOf(feature.Components) > 0) return SetFeatureState(feature, true, false, false, true);
    SetFeatureState(feature, false, false);
}

// RefreshState over the enabled items of `list`, bottom-up; with an owner, the owner is brought in line
// afterwards and its state is the answer.
int RefreshList(TtwFeatures& list, TtwFeature* owner) {
    struct Level {
        TtwFeatures* list;
        TtwFeature* owner;
        int next = 0;
        // `value` is the aggregate folded so far and `any` tells whether an enabled item has been
        // folded yet.
        int value = 0;
        bool any = false;
    };
    // The first state is taken as it is; a later 2, or any state that differs from it, makes the
    // aggregate 2: states 1 and 0 give 2, 1 and 1 give 1.
    auto fold = [](Level& level, int value) {
        if (!level.any)
            level.value = value, level.any = true;
        else if (value == 2 || value != level.value)
            level.value = 2;
    };
    std::vector<Level> levels{{&list, owner}};
    while (true) {
        Level& level = levels.back();
        if (level.next < level.list->Count()) {
            TtwFeature& item = (*level.list)[level.next++];
            if (!item.IsEnabled()) continue;
            // An item with sub-features is folded only once its own sub-features are done and the
            // item has been brought in line.
            if (HasSubFeatures(item))
                levels.push_back({item.Features.get(), &item});
            else
                fold(level, GetState(item));
            continue;
        }
        // A list without enabled items keeps value 0.
        int value = level.value;
        TtwFeature* parent = level.owner;
        levels.pop_back();
        if (parent) {
            // The parent is brought in line first, so its state after ApplyAggregate, not the bare
            // aggregate, is what is folded upward.
            ApplyAggregate(*parent, value);
            value = GetState(*parent);
        }
        if (levels.empty()) return value;
        fold(levels.back(), value);
    }
}

// The components counted so far in one outermost size total, looked up in the database's components.
struct Count {
    const TtwComponents* components;
    std::unordered_set<const TtwComponent*> counted;
};
thread_local Count* currentCount = nullptr;

class CountScope {
public:
    explicit CountScope(TtwMainDatabase* database) {
        // Nested scopes share the outermost count, so a component is counted once per outermost
        // size call.
        if (currentCount) return;
        own_.emplace(Count{database ? database->Components.get() : nullptr, {}});
        currentCount = &*own_;
    }
    ~CountScope() {
        if (own_) currentCount = nullptr;
    }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

    Count& operator*() const { return *currentCount; }

private:
    std::optional<Count> own_;
};

int64_t OwnComponentsSize(TtwFeature& feature, Count& count) {
    if (!count.components) return 0;
    int64_t size = 0;
    for (int i = 0; i < CountOf(feature.Components); ++i) {
        TtwComponent* component = count.components->FindComponent((*feature.Components)[i].ID);
        // Unknown, disabled and already counted components add nothing: a component of size 100 in
        // features A and B adds 100 to the total once.
        if (!component || !component->IsEnabled() || !count.counted.insert(component).second) continue;
        size += component->Size;
    }
    return size;
}

} // namespace

int GetState(const TtwFeature& feature) {
    return !feature.Selected ? 0 : feature.Partial ? 2 : 1;
}

void ForEachFeature(TtwFeatures& features, const std::function<void(TtwFeature& feature, int depth)>& visit) {
    WalkEnabled(features, [&](TtwFeature& feature, int depth) {
        visit(feature, depth);
        return true;
    });
}

void SetFeatureState(TtwFeature& feature, bool select, bool cascade, bool respectChanged, bool partial) {
    RunSetFeatureState({.feature = &feature,
                        .select = select,
                        .cascade = cascade,
                        .respectChanged = respectChanged,
                        .partial = partial});
}

int RefreshState(TtwFeature& feature) {
    OperationScope operation(DatabaseOf(&feature));
    if (!feature.IsEnabled()) return 0;
    if (!HasSubFeatures(feature)) return GetState(feature);
    return RefreshList(*feature.Features, &feature);
}

int AggregateState(TtwFeatures& features) {
    OperationScope operation(DatabaseOf(&features));
    return RefreshList(features, nullptr);
}

bool SetActiveInstallType(TtwMainDatabase& database, std::string_view id) {
    TtwInstallType* installType = database.InstallTypes ? database.InstallTypes->FindByID(id) : nullptr;
    if (!installType || !installType->IsEnabled()) return false;
    // A change of install type drops the plug-ins' choices; making the same type active again
    // keeps them.
    if (id != database.ActiveInstallType) database.ChangedFeatures.clear();
    database.InstallTypes->Current = installType;
    database.ActiveInstallType = installType->ID;
    {
        OperationScope operation(&database);
        TtwFeatures& top = *database.Features;
        // No step is open yet, so each top-level deselection is its own step, with its own
        // exclusions.
        for (int i = 0; i < top.Count(); ++i) SetFeatureState(top[i], false, true, true, false);
        {
            // One step for every selection of the type, so an exclusion made by one of its
            // features keeps the type's later features from selecting the excluded one.
            StepScope step;
            for (int i = 0; i < CountOf(installType->Features); ++i)
                if (TtwFeature* feature = operation->index.Find((*installType->Features)[i].ID))
                    SetFeatureState(*feature, true, true, true, false);
        }
        // Parents are brought in line once, after every feature of the type has been set.
        AggregateState(top);
    }
    // Notified after the operation scope has closed and, if it locked the condition cache,
    // unlocked it.
    if (database.OnInstallTypeChange) database.OnInstallTypeChange(*installType);
    return true;
}

bool SetFeature(TtwFeature& feature, bool select) {
    TtwMainDatabase* database = DatabaseOf(&feature);
    // One operation covers the change and the aggregation, so the index is built once.
    OperationScope operation(database);
    SetFeatureState(feature, select);
    if (database && database->Features) AggregateState(*database->Features);
    // The result can differ from the request when a Required flag, an exclusion or the step's
    // changes overrode it.
    return feature.Selected == select;
}

bool SetFeature(TtwMainDatabase& database, std::string_view id, bool select) {
    OperationScope operation(&database);
    // An empty ID finds the first enabled top-level feature.
    TtwFeature* feature = operation->index.Find(id);
    return feature && SetFeature(*feature, select);
}

int SetFeatureByPlugin(TtwMainDatabase& database, std::string_view id, bool select) {
    if (!SetFeature(database, id, select)) return -1;
    // The ID is remembered only when the switch succeeded.
    database.ChangedFeatures.insert(std::string(id));
    return 0;
}

void PreselectFresh(TtwMainDatabase& database, std::string_view silentInstallType) {
    TtwInstallTypes& types = *database.InstallTypes;
    if (types.Count() > 0) {
        std::string id(silentInstallType);
        if (id.empty()) {
            // Without a silent choice, the first enabled default install type is taken, else the
            // first in the list.
            TtwInstallType* chosen = &types[0];
            for (int i = 0; i < types.Count(); ++i)
                if (types[i].Default && types[i].IsEnabled()) {
                    chosen = &types[i];
                    break;
                }
            id = chosen->ID;
        }
        SetActiveInstallType(database, id);
        return;
    }
    OperationScope operation(&database);
    TtwFeatures& top = *database.Features;
    for (int i = 0; i < top.Count(); ++i)
        if (top[i].IsEnabled()) SetFeatureState(top[i], true);
}

void PreselectResumed(TtwMainDatabase& database) {
    database.InstallTypes->Current = database.InstallTypes->FindByID(database.ActiveInstallType);
    OperationScope operation(&database);
    // The pairs are taken before any SetFeature, so the walk never runs over selections that are
    // being changed.
    std::vector<std::pair<TtwFeature*, bool>> saved;
    ForEachFeature(*database.Features,
                   [&](TtwFeature& feature, int) { saved.emplace_back(&feature, feature.Enabled2); });
    // Each SetFeature brings the whole tree in line, and a later feature's dependencies or
    // exclusions can change what an earlier one was given.
    for (auto [feature, selected] : saved) SetFeature(*feature, selected);
}

int64_t GetFeatureSize(TtwFeature& feature, bool onlySelected) {
    CountScope count(DatabaseOf(&feature));
    // Disabled features weigh nothing, and with onlySelected neither do unselected ones.
    if ((onlySelected && !feature.Selected) || !feature.IsEnabled()) return 0;
    int64_t size = OwnComponentsSize(feature, *count);
    // Runs inside this count, so a component shared with a sub-feature is not counted twice.
    if (HasSubFeatures(feature)) size += GetFeaturesSize(*feature.Features, onlySelected);
    return size;
}

int64_t GetFeaturesSize(TtwFeatures& features, bool onlySelected) {
    CountScope count(DatabaseOf(&features));
    int64_t size = 0;
    WalkEnabled(features, [&](TtwFeature& feature, int) {
        // Returning false also skips the whole subtree of an unselected feature.
        if (onlySelected && !feature.Selected) return false;
        size += OwnComponentsSize(feature, *count);
        return true;
    });
    return size;
}

int64_t GetSelectionSize(TtwMainDatabase& database) {
    if (database.Features && database.Features->Count() > 0) return GetFeaturesSize(*database.Features, true);
    int64_t size = 0;
    // Without features every component's Size is added, with no check of whether it is enabled.
    for (int i = 0; i < CountOf(database.Components); ++i) size += (*database.Components)[i].Size;
    return size;
}

} // namespace tw::project
