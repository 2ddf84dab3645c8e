// Guarded calls on Windows: the faults that structured exception handling would catch end only the call,
// every time, the overflow of the stack included; other exceptions go on to the handlers behind the guard.
#include "platform/win32/WindowsSupport.h"

#include "platform/GuardedCall.h"

#include <gtest/gtest.h>

#include <float.h>
#include <intrin.h>

#include <climits>

namespace tw::platform {
namespace {

void WriteToAnInaccessiblePage(void*) {
    static char* const page = static_cast<char*>(::VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_NOACCESS));
    *static_cast<volatile char*>(page) = 'x';
}

void RunAnIllegalInstruction(void*) {
    __builtin_trap();
}

void RunAPrivilegedInstruction(void*) {
    asm volatile("hlt");
}

void DivideByZero(void*) {
    volatile int dividend = 7, divisor = 0;
    volatile int quotient = dividend / divisor;
    (void)quotient;
}

void DivideTheSmallestIntegerByMinusOne(void*) {
    volatile int dividend = INT_MIN, divisor = -1;
    volatile int quotient = dividend / divisor;
    (void)quotient;
}

void DivideByFloatingZeroUnmasked(void*) {
    _controlfp(_controlfp(0, 0) & ~_EM_ZERODIVIDE, _MCW_EM);
    volatile double dividend = 1, divisor = 0;
    volatile double quotient = dividend / divisor;
    (void)quotient;
}

// Faults with the direction flag set, which compiled code expects clear at every call.
void WriteToAnInaccessiblePageBackwards(void* context) {
    asm volatile("std" ::: "cc");
    WriteToAnInaccessiblePage(context);
}

volatile bool deeper = true; // always: the recursion has no end the compiler could see

int Recurse(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return deeper ? Recurse(depth + 1) + frame[0] : 0;
}

void OverflowTheStack(void*) {
    Recurse(0);
}

TEST(GuardedFaultTest, EveryHardwareFaultEndsOnlyTheCallEveryTime) {
    const struct {
        const char* name;
        void (*fault)(void*);
    } cases[] = {
        {"access violation", WriteToAnInaccessiblePage},
        {"illegal instruction", RunAnIllegalInstruction},
        {"privileged instruction", RunAPrivilegedInstruction},
        {"integer division by zero", DivideByZero},
        {"integer division overflow", DivideTheSmallestIntegerByMinusOne},
        {"floating-point division by zero", DivideByFloatingZeroUnmasked},
        {"access violation with the direction flag set", WriteToAnInaccessiblePageBackwards},
        {"stack overflow", OverflowTheStack},
    };
    const unsigned control = _controlfp(0, 0);
    for (int round = 1; round <= 2; ++round) {
        for (const auto& c : cases) {
            const bool returned = CallGuarded(c.fault, nullptr);
            const auto flags = __readeflags();
            _controlfp(control, _MCW_EM);
            EXPECT_FALSE(returned) << c.name << ", round " << round;
            EXPECT_EQ(flags & 0x400, 0u) << c.name << ": the direction flag stays clear";
        }
    }
    EXPECT_TRUE(CallGuarded([](void*) {}, nullptr));
    volatile double one = 1, two = 2;
    EXPECT_EQ(one / two, 0.5) << "the floating-point status is clear again";
}

TEST(GuardedFaultTest, EveryGuardedExceptionCodeIsCaught) {
    for (DWORD code :
         {EXCEPTION_ACCESS_VIOLATION, EXCEPTION_IN_PAGE_ERROR, EXCEPTION_DATATYPE_MISALIGNMENT,
          EXCEPTION_ILLEGAL_INSTRUCTION, EXCEPTION_PRIV_INSTRUCTION, EXCEPTION_INT_DIVIDE_BY_ZERO,
          EXCEPTION_INT_OVERFLOW, EXCEPTION_STACK_OVERFLOW, EXCEPTION_FLT_DENORMAL_OPERAND,
          EXCEPTION_FLT_DIVIDE_BY_ZERO, EXCEPTION_FLT_INEXACT_RESULT, EXCEPTION_FLT_INVALID_OPERATION,
          EXCEPTION_FLT_OVERFLOW, EXCEPTION_FLT_STACK_CHECK, EXCEPTION_FLT_UNDERFLOW,
          STATUS_FLOAT_MULTIPLE_FAULTS, STATUS_FLOAT_MULTIPLE_TRAPS}) {
        EXPECT_FALSE(CallGuarded(
            [](void* raised) { ::RaiseException(*static_cast<DWORD*>(raised), 0, 0, nullptr); }, &code))
            << std::hex << code;
    }
}

// A handler behind the guard's, as a frame of foreign code would be: it resumes its own exception.
constexpr DWORD kForeignException = 0xE0000042;
int foreignExceptionsSeen = 0;

LONG CALLBACK ResumeForeignExceptions(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != kForeignException) return EXCEPTION_CONTINUE_SEARCH;
    ++foreignExceptionsSeen;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(GuardedFaultTest, OtherExceptionsGoOnToTheHandlersBehind) {
    ASSERT_FALSE(CallGuarded(DivideByZero, nullptr)); // the guard's handler is in place, first
    void* handler = ::AddVectoredExceptionHandler(0, ResumeForeignExceptions);
    EXPECT_TRUE(CallGuarded([](void*) { ::RaiseException(kForeignException, 0, 0, nullptr); }, nullptr));
    ::RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(foreignExceptionsSeen, 1);
}

} // namespace
} // namespace tw::platform
