// The text form of a fault plan, and the switches that tests set in the environment.
#include "platform/Fault.h"

#include <charconv>
#include <cstdlib>

namespace tw::platform {

std::optional<FaultPlan> ParseFaultPlan(std::string_view text) {
    // The text is split at its first '@', so "fail@3" gives the kind "fail" and the number "3"; a
    // text without '@' is no plan.
    const size_t at = text.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    FaultPlan plan;
    const std::string_view kind = text.substr(0, at), number = text.substr(at + 1);
    if (kind == "fail")
        plan.kind = FaultKind::Fail;
    else if (kind == "kill")
        plan.kind = FaultKind::Kill;
    else
        return std::nullopt;
    // The number part must be used up entirely and give a K of at least 1, so "kill@", "kill@3x",
    // "kill@0", "kill@-2" and a number too large for int64_t all give none.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), plan.record);
    if (error != std::errc() || end != number.data() + number.size() || plan.record < 1) return std::nullopt;
    return plan;
}

std::optional<FaultPlan> CurrentFaultPlan() {
    const char* text = std::getenv("TARNWICK_FAULT");
    return text ? ParseFaultPlan(text) : std::nullopt;
}

bool JournalSwitchedOff() {
    const char* text = std::getenv("TARNWICK_JOURNAL");
    // Only the exact text "off" switches the journal off; "OFF" or an unset variable leaves it on.
    return text && std::string_view(text) == "off";
}

} // namespace tw::platform
