// The installation log's digest in the product's key.
#include "engine/LogDigest.h"

#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "platform/AsciiCase.h"
#include "platform/Digest.h"
#include "system/nvRegIni.h"
#include "system/nvUtils.h"

namespace tw::engine {

// The digest is taken over the text CloseInstallLog returns, after the end record is written, so
// it covers the log as this run leaves it.
void SealInstallLog(TtwRunState& state) {
    const std::string text = install::CloseInstallLog();
    // No log text, no product key name or a missing key means no digest is written; this never
    // creates the key.
    if (text.empty() || state.UninstallKey.empty() || !system::RegKeyExists(state.UninstallKey)) return;
    system::WriteRegString(state.UninstallKey, kLogDigestValue, platform::Sha256Hex(text));
}

bool InstallLogUnchanged(TtwRunState& state) {
    const std::string text = install::HoldInstallLog();
    const std::string recorded = system::ReadRegString(state.UninstallKey, kLogDigestValue, "");
    // Only the older-engine case is accepted here; a log with an end record but no recorded digest
    // still goes to the comparison below.
    if (recorded.empty() && !install::HasEndRecord(text)) return true;
    if (SameText(platform::Sha256Hex(text), recorded)) return true;
    system::ShowError("The installation log \"" + state.LogFileName +
                      "\" was changed after the installation.");
    return false;
}

} // namespace tw::engine
