// The main window on the machine: the main thread's queue, the session-end watcher and the end of a run
// whose main thread no longer answers.
#include "engine/MainWnd.h"

#include <unistd.h>

#include "engine/RunState.h"
#include "platform/MessageQueue.h"
#include "platform/SessionEnd.h"
#include "system/nvFileUtils.h"
#include "system/nvShell.h"

namespace tw::engine {

namespace {

// The main thread hangs (a plug-in that never returns): the session ends the process as Windows ends a
// program that does not answer, and the run's temporary folder goes with it.
void EndHungRun(TtwRunState& state) {
    if (!state.Suspended && !state.TempFolder.empty()) system::DeleteTree(state.TempFolder, true);
    _exit(255);
}

} // namespace

bool CreateMainWindow(TtwRunState& state) {
    platform::SetMainThread();
    platform::WatchSessionEnd([&state] { return QueryEndSession(state); }, [&state] { EndHungRun(state); });
    system::SetSessionEndingCheck([&state] { return state.SessionEnding.load(); });
    state.MainWindow = true;
    return true;
}

void DestroyMainWindow(TtwRunState& state) {
    if (!state.MainWindow) return;
    system::SetSessionEndingCheck(nullptr);
    platform::StopWatchingSessionEnd();
    state.MainWindow = false;
}

bool QueryEndSession(TtwRunState& state) {
    if (state.SessionEnding || state.Resuming) return false;
    if (state.Database.InstallState != project::isUnknown) {
        if (state.WorkerRunning)
            state.SuspensionAfterWorker.emplace(state.Database.InstallState, state.Database.InstallStateData);
        else if (state.Services.SuspendForResume)
            state.Services.SuspendForResume(state.Database.InstallState, state.Database.InstallStateData);
        state.SessionEnding = true;
    }
    return false;
}

void ProcessMainWindowMessages() {
    platform::ProcessMessages();
}

} // namespace tw::engine
