// Fault injection on the emulated machine: the plan comes from the host environment, the kill is SIGKILL.
#include "platform/Fault.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tw::platform {

std::optional<FaultPlan> CurrentFaultPlan() {
    const char* text = std::getenv("TARNWICK_FAULT");
    return text ? ParseFaultPlan(text) : std::nullopt;
}

bool JournalSwitchedOff() {
    const char* text = std::getenv("TARNWICK_JOURNAL");
    return text && std::string_view(text) == "off";
}

void KillCurrentProcess() {
    kill(getpid(), SIGKILL);
    _exit(137); // not reached
}

} // namespace tw::platform
