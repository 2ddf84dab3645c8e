// One command round trip through the function table's SendMessage, as a plug-in sends it (input block,
// output block, the engine's answer read back), beside a direct C call of what the command does, in the
// same run.
// Run: nice build/default/bench/bench_command_roundtrip   (compare the calls/s counters)
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/RunState.h"
#include "platform/MessageQueue.h"
#include "project/Variables.h"
#include "tarnwick/plugin.h"

namespace {

using namespace tw;

constexpr int32_t kPlugin = 1;

engine::TtwRunState& State() {
    static auto state = [] {
        platform::SetMainThread();
        auto made = std::make_unique<engine::TtwRunState>();
        made->Database.LoadFromText("<tw2project><variables><var name='AppName' value='Demo'/>"
                                    "<var name='Color' value='blue'/></variables></tw2project>",
                                    "tw2project");
        return made;
    }();
    return *state;
}

void CallsPerSecond(benchmark::State& state) {
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// CM_GETVARIABLE: the plug-in fills an input block, sends, reads the answer and frees its blocks.
void CommandRoundTrip(benchmark::State& state) {
    State();
    const TtwStartupInfo engine = plugins::EngineStartupInfo();
    for (auto _ : state) {
        const int32_t input = engine.CreateParamsBlock();
        engine.AddParamStr(input, "Color");
        const int32_t output = engine.CreateParamsBlock();
        benchmark::DoNotOptimize(engine.SendMessage(kPlugin, CM_GETVARIABLE, input, output, 0, 1));
        benchmark::DoNotOptimize(engine.GetParamStr(output, 0));
        engine.DestroyParamsBlock(output);
    }
    CallsPerSecond(state);
}

// The least a command costs: CM_RESUMEINSTALL with nothing suspended, without blocks.
void EmptyCommand(benchmark::State& state) {
    State();
    const TtwStartupInfo engine = plugins::EngineStartupInfo();
    for (auto _ : state) benchmark::DoNotOptimize(engine.SendMessage(kPlugin, CM_RESUMEINSTALL, 0, 0, 0, 0));
    CallsPerSecond(state);
}

// The reference: the variable read as a direct C call.
void DirectCall(benchmark::State& state) {
    engine::TtwRunState& run = State();
    project::TtwContext context = &run.Database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context);
        benchmark::DoNotOptimize(project::GetVariable(context, kPlugin, "Color", ""));
    }
    CallsPerSecond(state);
}

BENCHMARK(DirectCall);
BENCHMARK(EmptyCommand);
BENCHMARK(CommandRoundTrip);

} // namespace
