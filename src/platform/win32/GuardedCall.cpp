// Guarded calls on Windows: one vectored exception handler sends a hardware fault raised inside a guarded
// call back to the innermost guard of the faulting thread. It lets Windows finish the dispatch (it answers
// EXCEPTION_CONTINUE_EXECUTION with a context that resumes on the guard's own little stack), and from there
// a jump lands in the guarded call's frame, which answers false. Other exceptions, C++ exceptions among
// them, and faults outside every guard go on to the handlers that follow.
#include "platform/win32/WindowsSupport.h"

#include "platform/GuardedCall.h"

#include <float.h>

#include <cstdint>
#include <mutex>

namespace tw::platform {

namespace {

#ifdef __i386__
#define TW_RESUME_CONVENTION __attribute__((fastcall)) // the guard comes in ECX
#else
#define TW_RESUME_CONVENTION // the guard comes in RCX
#endif

struct Guard {
    void* resumePoint[5]; // __builtin_setjmp's buffer
    DWORD fault = 0;
#ifdef __i386__
    void* handlerChain = nullptr; // the frame-based handlers registered when the guard was set
#endif
    alignas(16) char resumeStack[512];
};

// A TLS slot rather than thread_local: the handler reads it while the thread's stack may be all but gone,
// and TlsGetValue never allocates.
DWORD innermostGuardSlot = TLS_OUT_OF_INDEXES;

Guard* InnermostGuard() {
    const DWORD lastError = ::GetLastError(); // TlsGetValue clears it; the faulting code's stays
    auto* guard = static_cast<Guard*>(::TlsGetValue(innermostGuardSlot));
    ::SetLastError(lastError);
    return guard;
}

constexpr DWORD kDirectionFlag = 0x400, kAlignmentCheckFlag = 0x40000;

bool IsFloatingPointFault(DWORD code) {
    switch (code) {
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case STATUS_FLOAT_MULTIPLE_FAULTS:
    case STATUS_FLOAT_MULTIPLE_TRAPS:
        return true;
    default:
        return false;
    }
}

bool IsGuardedFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_STACK_OVERFLOW:
        return true;
    default:
        return IsFloatingPointFault(code);
    }
}

// The calling thread's information block, through its own Self field. (NtCurrentTeb reads the same, but
// GCC 12 mistakes its segment-relative read for a read through a null pointer.)
NT_TIB* ThreadInformationBlock() {
    NT_TIB* self;
#ifdef __i386__
    asm("movl %%fs:0x18, %0" : "=r"(self));
#else
    asm("movq %%gs:0x30, %0" : "=r"(self));
#endif
    return self;
}

// Runs on the guard's stack once the dispatch has ended, and jumps back into the guarded call's frame.
[[noreturn]] void TW_RESUME_CONVENTION ResumeAtGuard(Guard* guard) {
#ifdef __i386__
    // The abandoned frames take the handlers they registered with them.
    ThreadInformationBlock()->ExceptionList =
        static_cast<EXCEPTION_REGISTRATION_RECORD*>(guard->handlerChain);
#endif
    __builtin_longjmp(guard->resumePoint, 1);
}

LONG CALLBACK OnException(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (!IsGuardedFault(code)) return EXCEPTION_CONTINUE_SEARCH;
    Guard* guard = InnermostGuard();
    if (!guard) return EXCEPTION_CONTINUE_SEARCH;
    guard->fault = code;
    CONTEXT& context = *exception->ContextRecord;
    // A direction or alignment check flag that the foreign code set must not follow into the guard's frame.
    context.EFlags &= ~(kDirectionFlag | kAlignmentCheckFlag);
    // The stack as a call leaves it: 16-byte aligned before the return address, room above for arguments.
    const uintptr_t top =
        (reinterpret_cast<uintptr_t>(guard->resumeStack + sizeof guard->resumeStack) - 64) & ~uintptr_t(15);
#ifdef __i386__
    context.Eip = reinterpret_cast<DWORD>(&ResumeAtGuard);
    context.Ecx = reinterpret_cast<DWORD>(guard);
    context.Esp = top - sizeof(void*);
#else
    context.Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
    context.Rcx = reinterpret_cast<DWORD64>(guard);
    context.Rsp = top - sizeof(void*);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallHandler() {
    innermostGuardSlot = ::TlsAlloc();
    ::AddVectoredExceptionHandler(1, OnException);
}

// After an overflow the stack's guard page is used up; without a new one the next overflow would not be
// reported as such. It goes back at the lowest committed page, far below the frames that are live now.
void RestoreStackGuardPage() {
    SYSTEM_INFO system;
    ::GetSystemInfo(&system);
    void* lowest = ThreadInformationBlock()->StackLimit;
    DWORD previous = 0;
    ::VirtualProtect(lowest, system.dwPageSize, PAGE_READWRITE | PAGE_GUARD, &previous);
}

// An x87 fault also stays pending in the status word and would strike again at the next x87 instruction.
void RecoverFrom(DWORD fault) {
    if (fault == EXCEPTION_STACK_OVERFLOW) RestoreStackGuardPage();
    if (IsFloatingPointFault(fault)) _clearfp();
}

// Makes the guard of this frame the innermost one for as long as the frame lives.
class GuardScope {
public:
    explicit GuardScope(Guard& guard) : outer_(InnermostGuard()) {
#ifdef __i386__
        guard.handlerChain = ThreadInformationBlock()->ExceptionList;
#endif
        ::TlsSetValue(innermostGuardSlot, &guard);
    }
    ~GuardScope() {
        ::TlsSetValue(innermostGuardSlot, outer_);
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    Guard* outer_;
};

} // namespace

bool CallGuarded(void (*call)(void* context), void* context) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);
    Guard guard;
    GuardScope scope(guard);
    if (__builtin_setjmp(guard.resumePoint) != 0) {
        RecoverFrom(guard.fault);
        return false;
    }
    call(context);
    return true;
}

} // namespace tw::platform
