// tarnwick recover: roll back the journals that dead setup runs left on the machine, or list what they hold.
#include <cstdio>

#include "Command.h"
#include "install/Journal.h"
#include "install/JournalRecovery.h"
#include "platform/Mutex.h"
#include "platform/WinError.h"

namespace tw::tool {

namespace {

// One product's journal; false when it had to be left alone.
bool RecoverOne(const std::string& appID, bool dryRun) {
    const std::string journal = install::JournalFolder(appID) + std::string(install::kJournalFileName);
    // Holding the setup mutex keeps a setup of the product from starting while the journal is undone.
    auto mutex = platform::CreateMutex(appID + " setup");
    if (!mutex || platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        std::fprintf(stderr, "tarnwick recover: %s: a setup of %s is running\n", journal.c_str(),
                     appID.c_str());
        return false;
    }
    const install::TRecoveryReport report = install::RecoverJournal(appID, dryRun);
    for (const std::string& line : report.skipped)
        std::fprintf(stderr, "tarnwick recover: %s: %s\n", journal.c_str(), line.c_str());
    if (!report.found) {
        if (report.skipped.empty()) std::printf("%s: no journal\n", appID.c_str());
        return report.skipped.empty();
    }
    std::printf("%s: %s %zu changes\n", appID.c_str(),
                dryRun            ? "would restore"
                : report.restored ? "restored"
                : report.partly   ? "damaged; kept after restoring"
                                  : "left alone, holding",
                report.changes.size());
    for (const std::string& change : report.changes) std::printf("  %s\n", change.c_str());
    return dryRun || report.restored;
}

int Recover(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    const std::string appID = TakeOption(arguments, "--app");
    const bool dryRun = TakeFlag(arguments, "--dry-run");
    if (!arguments.empty()) throw UsageError{"unexpected '" + arguments[0] + "'"};
    const std::vector<std::string> ids = appID.empty() ? install::JournalAppIDs() : std::vector{appID};
    if (ids.empty()) std::printf("no journals\n");
    bool ok = true;
    for (const std::string& id : ids) ok = RecoverOne(id, dryRun) && ok;
    return ok ? 0 : 1;
}

const Registration recover{"recover", "[--app ID] [--dry-run]",
                           "roll back what dead setup runs left (every product's journal, or ID's); "
                           "--dry-run lists what would be restored",
                           Recover};

} // namespace

} // namespace tw::tool
