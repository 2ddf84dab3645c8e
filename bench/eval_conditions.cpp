// Evaluates a mix of typical conditions (variable references, comparisons, "in", function calls) a million
// times in a main database of a few hundred variables, as the engine checks the conditions of a project.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/Evaluator.h"

namespace {

// Eight conditions, evaluated in turn. Each one reads variables that EvaluateConditions sets
// before timing.
const char* const kConditions[] = {
    "%InstallMode% = 'install'",
    "%AppVersion% >= 2 and %LangID% in '1031,1033,1036'",
    "CompareVersion(%AppVersion%, '2.1.3') > 0",
    "not (%SilentMode% = 1) or Length(%AppName%) > 3",
    "%Features% <> '' and FindSubStr(%Features%, 'core', 1) > 0",
    "%OSKind% in 'nt4,2000,xp,2003' and %AdminRights% = 1",
    "Iif(%Var150% = 'value150', 1, 0)",
    "(%Counter% + 1) * 2 > 10",
};

void EvaluateConditions(benchmark::State& state) {
    tw::project::TtwMainDatabase database;
    // Var0 through Var299 fill the database to a few hundred variables. The Iif condition reads
    // Var150.
    for (int i = 0; i < 300; ++i)
        tw::project::SetVariable(&database, "Var" + std::to_string(i), "value" + std::to_string(i));
    const std::pair<const char*, const char*> values[] = {
        {"InstallMode", "install"}, {"AppVersion", "2.5"},  {"LangID", "1033"},
        {"SilentMode", "0"},        {"AppName", "Product"}, {"Features", "base,core,docs"},
        {"OSKind", "xp"},           {"AdminRights", "1"},   {"Counter", "7"},
    };
    // Sets the variables that the conditions compare against.
    for (const auto& [name, value] : values) tw::project::SetVariable(&database, name, value);
    tw::script::TtwEvaluator evaluator;
    // Registers the evaluator and database before evaluating. They are registered again with nulls
    // before the function returns.
    tw::script::InstallEvaluator(&evaluator, &database);
    tw::project::ConditionsEnabled = true;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(evaluator.Evaluate(&database, 0, kConditions[next], 0, true));
        // The index wraps modulo 8, so the million iterations evaluate each condition 125,000
        // times.
        next = (next + 1) % std::size(kConditions);
    }
    // kIsRate divides the iteration count by the elapsed time.
    state.counters["evaluations/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Clears the registration before `evaluator` and `database` go out of scope.
    tw::script::InstallEvaluator(nullptr, nullptr);
}

BENCHMARK(EvaluateConditions)->Iterations(1000000)->Unit(benchmark::kMillisecond);

} // namespace
