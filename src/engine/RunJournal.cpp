// The run's journal around the main sequence.
#include "engine/RunJournal.h"

#include "engine/RunState.h"
#include "install/Journal.h"
#include "install/JournalRecovery.h"
#include "platform/Fault.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "project/Variables.h"
#include "system/nvUtils.h"

namespace tw::engine {

namespace {

// An unset AppID and one set to empty both give "App", so the journal always has a name.
std::string AppIDOf(TtwRunState& state) {
    const std::string appID = project::GetVariable(&state.Database, "AppID", "App");
    return appID.empty() ? "App" : appID;
}

} // namespace

// The recovery report is turned into a message. An empty message means there is nothing to tell,
// and the function returns false without a box.
bool RecoverDeadRun(TtwRunState& state, std::string_view appID) {
    const install::TRecoveryReport report = install::RecoverJournal(appID, false);
    const std::string productName = project::GetVariable(&state.Database, "AppName", std::string(appID));
    const std::string text = install::RecoveryMessage(report, productName);
    if (text.empty()) return false;
    const uint32_t flags = platform::MB_OK | platform::MB_ICONASTERISK | platform::MB_TASKMODAL;
    // In a silent run the box is recorded instead of shown.
    if (project::GetVariableInt(&state.Database, "SilentMode", 0) != 0)
        platform::RecordMessageBox(productName, text, flags);
    else
        platform::MessageBox(productName, text, flags);
    // A journal that stays is never written on by another run: this one cannot keep its own.
    if (!report.restored)
        throw install::EJournalError("Setup cannot go on while the journal in \"" + report.folder +
                                     "\" is kept.");
    return true;
}

void StartRunJournal(TtwRunState& state) {
    // With the journal switched off the run keeps none, and ResumeRunJournal starts none either.
    if (platform::JournalSwitchedOff()) return;
    state.Actions.StartJournal(AppIDOf(state), state.TempFolder);
}

void ResumeRunJournal(TtwRunState& state) {
    // Only a journal left in the product's journal folder is taken over; without one the
    // continuation runs without a journal.
    if (platform::FileExists(install::JournalFolder(AppIDOf(state)) + std::string(install::kJournalFileName)))
        StartRunJournal(state);
}

void EndRunJournal(TtwRunState& state) {
    // A journal error at the end is shown in a box and not passed on to the caller.
    try {
        if (state.Suspended)
            state.Actions.SuspendJournal();
        else
            state.Actions.EndJournal();
    } catch (const install::EJournalError& error) {
        system::ShowError(error.what());
    }
}

} // namespace tw::engine
