// Switches features of a large project on and off as a wizard would and recomputes the selection size after
// each change, on a tree of 5,000 features with 20,000 components and cross dependencies and on one ten
// times larger. Beside it, the reference: one plain walk of the same tree that only sums the selected
// components, the least any change that looks at the whole tree costs. Per change, the selection should
// cost a small multiple of the reference at both sizes, so 10x the tree costs about 10x per change.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/AsciiCase.h"
#include "project/FeatureSelection.h"
#include "project/TWClasses.h"

namespace {

using tw::project::TtwFeature;
using tw::project::TtwMainDatabase;

constexpr int kChanges = 1000;

std::string FeatureID(int index) {
    return "F" + std::to_string(index);
}

// `features` features in a tree of five sub-features per feature, four component references each (out of
// four times as many components, so some are shared), and for about a third a dependency on an earlier
// feature anywhere in the tree and for one in fifty an exclusion.
void BuildProject(TtwMainDatabase& database, int features) {
    std::mt19937 random(1);
    const int components = features * 4;
    for (int i = 0; i < components; ++i) {
        auto& component = database.Components->AddNew();
        component.ID = "C" + std::to_string(i);
        component.Size = int32_t(1 + random() % 500);
    }
    std::vector<TtwFeature*> made;
    for (int i = 0; i < features; ++i) {
        auto& list = i < 5 ? *database.Features : *made[std::size_t((i - 5) / 5)]->Features;
        TtwFeature& feature = list.AddNew();
        feature.ID = FeatureID(i);
        for (int c = 0; c < 4; ++c)
            feature.Components->AddNew().ID = "C" + std::to_string(random() % components);
        if (i > 0 && random() % 3 == 0) feature.Depends->AddNew().ID = FeatureID(int(random() % i));
        if (i > 0 && random() % 50 == 0) feature.Excepts->AddNew().ID = FeatureID(int(random() % i));
        made.push_back(&feature);
    }
}

void ApplyChanges(benchmark::State& state) {
    const int features = int(state.range(0));
    TtwMainDatabase database;
    BuildProject(database, features);
    tw::project::PreselectFresh(database, "");
    std::mt19937 random(2);
    int64_t size = 0;
    for (auto _ : state) {
        const int index = int(random() % features);
        tw::project::SetFeature(database, FeatureID(index), random() % 2 == 0);
        size += tw::project::GetSelectionSize(database);
    }
    benchmark::DoNotOptimize(size);
    state.counters["s/change"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ReferenceWalk(benchmark::State& state) {
    const int features = int(state.range(0));
    TtwMainDatabase database;
    BuildProject(database, features);
    tw::project::PreselectFresh(database, "");
    std::unordered_map<std::string, int32_t> sizes;
    for (int i = 0; i < database.Components->Count(); ++i)
        sizes[(*database.Components)[i].ID] = (*database.Components)[i].Size;
    int64_t total = 0;
    for (auto _ : state) {
        std::unordered_set<std::string> counted;
        tw::project::ForEachFeature(*database.Features, [&](TtwFeature& feature, int) {
            if (!feature.Selected) return;
            for (int c = 0; c < feature.Components->Count(); ++c)
                if (counted.insert((*feature.Components)[c].ID).second)
                    total += sizes[(*feature.Components)[c].ID];
        });
    }
    benchmark::DoNotOptimize(total);
    state.counters["s/change"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The larger tree takes a tenth of the changes, so both runs take about as long.
BENCHMARK(ApplyChanges)->Arg(5000)->Iterations(kChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyChanges)->Arg(50000)->Iterations(kChanges / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceWalk)->Arg(5000)->Iterations(kChanges)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceWalk)->Arg(50000)->Iterations(kChanges / 10)->Unit(benchmark::kMillisecond);

} // namespace
