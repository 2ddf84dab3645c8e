// One "CallDLL" of a function with four integer arguments, beside a direct C call of the same function in
// the same run. Between them, to show where the time goes: the built call repeated on a library loaded once,
// and the call object alone (the library loaded, the call built and made, the library freed).
// Run: nice build/default/bench/bench_calldll   (compare the calls/s counters)
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/DynamicLibrary.h"
#include "project/TWClasses.h"
#include "script/Evaluator.h"
#include "script/nvCallDLL.h"
#include "support/TempMachine.h"

namespace {

using namespace tw;

test::TempMachine& Machine() {
    static auto machine = [] {
        auto made = std::make_unique<test::TempMachine>();
        test::WriteHostFile(made->HostPath("calltest.dll"), test::ReadHostFile(TW_CALLTEST));
        return made;
    }();
    return *machine;
}

void CallsPerSecond(benchmark::State& state) {
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void DirectCall(benchmark::State& state) {
    Machine();
    auto library = platform::LoadLibraryEx("C:\\calltest.dll");
    auto add4 =
        reinterpret_cast<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>(library->GetProcAddress("Add4"));
    int32_t a = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(add4);
        benchmark::DoNotOptimize(add4(a, 2, 3, 4));
    }
    CallsPerSecond(state);
}

void CallObject(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        script::TnvCallDLLFunction call("C:\\calltest.dll");
        call.SetFunction("Add4");
        for (int32_t value : {1, 2, 3, 4}) call.AddInt(value);
        benchmark::DoNotOptimize(call.Call());
    }
    CallsPerSecond(state);
}

// The built call alone, made again and again on a library loaded once: libffi and the fault guard.
void CallOfLoadedFunction(benchmark::State& state) {
    Machine();
    script::TnvCallDLLFunction call("C:\\calltest.dll");
    call.SetFunction("Add4");
    for (int32_t value : {1, 2, 3, 4}) call.AddInt(value);
    for (auto _ : state) benchmark::DoNotOptimize(call.Call());
    CallsPerSecond(state);
}

void CallDLLExpression(benchmark::State& state) {
    Machine();
    project::TtwMainDatabase database;
    script::TtwEvaluator evaluator;
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.Evaluate(
            &database, 0, "CallDLL('C:\\calltest.dll', 'Add4', 0, 2, 1, 2, 2, 2, 3, 2, 4)", 0, true));
    CallsPerSecond(state);
}

BENCHMARK(DirectCall);
BENCHMARK(CallOfLoadedFunction);
BENCHMARK(CallObject);
BENCHMARK(CallDLLExpression);

} // namespace
