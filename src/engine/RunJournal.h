// The engine's use of the installation journal: a dead run's journal rolled back at start, the run's own
// journal started before its first change and ended with the run.
#pragma once

#include <string_view>

namespace tw::engine {

struct TtwRunState;

// Rolls back what a dead run of the product left (the caller holds the setup mutex) and tells the user in
// one box, or in the transcript alone when the run is silent. True when it rolled something back; throws
// install::EJournalError when the journal stays (left alone, or only partly rolled back).
bool RecoverDeadRun(TtwRunState& state, std::string_view appID);
// Before the run's first recorded change. Throws install::EJournalError.
void StartRunJournal(TtwRunState& state);
// A continuation takes over the journal its run kept across the restart as soon as it holds the setup
// mutex, so that the journal ends with this run however it ends. Throws install::EJournalError.
void ResumeRunJournal(TtwRunState& state);
// After the run and its rollback: a run waiting for a restart keeps its journal, any other removes it.
void EndRunJournal(TtwRunState& state);

} // namespace tw::engine
