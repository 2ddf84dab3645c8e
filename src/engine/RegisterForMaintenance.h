// The registration of an installed product for maintenance: its entry in Windows' list of installed
// programs, the maintenance copy's command lines, the silent settings beside the installation log and the
// installed features in the log. Every change is recorded in the action log, so a rollback undoes it.
#pragma once

#include <string>
#include <string_view>

namespace tw::engine {

struct TtwRunState;

// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" under the root ("HKLM" or "HKCU") + the AppID.
std::string UninstallKeyUnder(std::string_view root, std::string_view appID);

// Registers the product; `uninstallDir` (with a trailing backslash) holds the maintenance copy.
void RegisterForMaintenance(TtwRunState& state, const std::string& uninstallDir);

} // namespace tw::engine
