// Guarded calls on the host: one process-wide handler for the fault signals jumps back to the innermost
// guarded call of the faulting thread; faults outside every guarded call go to the handler that was there
// before (the default one ends the process as before). The handler runs on an alternate stack, so that a
// call that overflows its stack is caught too.
#include "platform/GuardedCall.h"

#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <memory>
#include <mutex>

namespace tw::platform {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

struct sigaction previousActions[NSIG];
thread_local sigjmp_buf* innermostGuard = nullptr;

// The alternate signal stack this thread was given here; switched off before its memory goes.
struct AlternateStack {
    std::unique_ptr<char[]> memory;
    ~AlternateStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};
thread_local AlternateStack alternateStack;

void HandOver(int signal, siginfo_t* info, void* machineContext) {
    const struct sigaction& previous = previousActions[signal];
    if (previous.sa_flags & SA_SIGINFO) return previous.sa_sigaction(signal, info, machineContext);
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) return previous.sa_handler(signal);
    // Restarting the faulting instruction faults again, now with the default action.
    sigaction(signal, &previous, nullptr);
    raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* machineContext) {
    if (sigjmp_buf* guard = innermostGuard) siglongjmp(*guard, signal);
    HandOver(signal, info, machineContext);
}

void InstallHandler() {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    // Not deferred: the jump leaves the handler for good, and the signal must stay unblocked afterwards.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kFaultSignals) sigaction(signal, &action, &previousActions[signal]);
}

// Gives the thread an alternate signal stack unless it has one already (looked at once per thread).
void EnsureAlternateStack() {
    thread_local bool checked = false;
    if (checked) return;
    checked = true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t size = std::max<std::size_t>(SIGSTKSZ, 65536);
    alternateStack.memory = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = alternateStack.memory.get();
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

// Makes the guard of this frame the innermost one for as long as the frame lives.
class GuardScope {
public:
    explicit GuardScope(sigjmp_buf& guard) : outer_(innermostGuard) { innermostGuard = &guard; }
    ~GuardScope() { innermostGuard = outer_; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    sigjmp_buf* outer_;
};

} // namespace

bool CallGuarded(void (*call)(void* context), void* context) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);
    EnsureAlternateStack();
    sigjmp_buf guard;
    GuardScope scope(guard);
    // The signal mask needs no saving: the handler blocks nothing.
    if (sigsetjmp(guard, 0) != 0) return false;
    call(context);
    return true;
}

} // namespace tw::platform
