// Recovery: the journal that a dead run of a product left on the machine is rolled back, and the run's
// temporary folder removed, so the machine is as it was before that run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::install {

struct TRecoveryReport {
    bool found = false;    // the product has a journal of a dead run
    bool restored = false; // it was rolled back and removed
    // A damaged record stopped the rollback: the changes after it were undone, and the journal (cut after
    // that record) and every backup it names stay for an administrator.
    bool partly = false;
    std::string folder; // the journal's folder
    std::string appID;
    // What the rollback undid (or, in a dry run, would undo), last change first.
    std::vector<std::string> changes;
    // Records passed over, and why; a journal left alone says why here too.
    std::vector<std::string> skipped;
};

// Rolls back the product's journal. The caller holds the product's setup mutex, so the run that wrote the
// journal is gone. A journal that users other than administrators can change, one of another AppID and one of
// a run waiting for a restart (whose temporary folder is still there) are left alone; records that name paths
// outside the machine (or backups outside the journal) are passed over; a damaged record stops the rollback.
// With `dryRun` nothing is changed.
TRecoveryReport RecoverJournal(std::string_view appID, bool dryRun);

// The AppIDs whose journal folders exist on the machine, as their headers name them (the folder name when
// the header cannot be read).
std::vector<std::string> JournalAppIDs();

// The text that tells the user what a recovery did; "" when it found nothing.
std::string RecoveryMessage(const TRecoveryReport& report, std::string_view productName);

} // namespace tw::install
