// The suspend count of the installation thread and the wait at its checks.
#include "engine/InstallThreadControl.h"

namespace tw::engine {

void TtwInstallThreadControl::Suspend() {
    std::lock_guard lock(mutex_);
    ++suspendCount_;
}

void TtwInstallThreadControl::Resume() {
    std::lock_guard lock(mutex_);
    if (suspendCount_ == 0) return;
    if (--suspendCount_ == 0) resumed_.notify_all();
}

int TtwInstallThreadControl::SuspendCount() const {
    std::lock_guard lock(mutex_);
    return suspendCount_;
}

void TtwInstallThreadControl::WaitWhileSuspended() {
    std::unique_lock lock(mutex_);
    resumed_.wait(lock, [this] { return suspendCount_ == 0; });
}

} // namespace tw::engine
