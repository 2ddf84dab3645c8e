// Fault injection for tests: the machine can be told to fail the K-th recorded change of a run, or to kill
// the engine right after the K-th journal record is durable. Unset in every normal run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw::platform {

enum class FaultKind { Fail, Kill };

struct FaultPlan {
    FaultKind kind = FaultKind::Fail;
    int64_t record = 0; // K, counted from 1 over the run
};

// "fail@K" or "kill@K"; none for anything else.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text);
// The plan of the environment variable TARNWICK_FAULT; none when it is unset or not a plan.
std::optional<FaultPlan> CurrentFaultPlan();
// For benchmarks: the environment variable TARNWICK_JOURNAL is "off", so runs keep no journal and what the
// journal costs can be measured against the same engine.
bool JournalSwitchedOff();
// Ends the process at once, as a power loss or SIGKILL would: nothing is cleaned up.
[[noreturn]] void KillCurrentProcess();

} // namespace tw::platform
