// Suspending and resuming the installation thread from the main thread. The thread is held at its next
// check (between files and copied blocks, where it also looks at the abort request), so it never stops
// while it holds a lock or a half-written file. Suspensions count like a thread's suspend count: each
// suspension needs its own resumption.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tw::engine {

class TtwInstallThreadControl {
public:
    void Suspend();
    // Does nothing when the thread is not suspended.
    void Resume();
    int SuspendCount() const;
    // Called by the installation thread at its checks: waits while the thread is suspended.
    void WaitWhileSuspended();

private:
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    int suspendCount_ = 0;
};

} // namespace tw::engine
