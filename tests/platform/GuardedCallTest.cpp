#include "platform/GuardedCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "platform/GuardedBuffer.h"

namespace tw::platform {
namespace {

void Raise(void* signal) {
    raise(*static_cast<int*>(signal));
}

void WriteAt(void* address) {
    *static_cast<volatile char*>(address) = 'x';
}

TEST(GuardedCallTest, EveryFaultSignalEndsOnlyTheCall) {
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        int raised = signal;
        EXPECT_FALSE(CallGuarded(Raise, &raised)) << signal;
    }
    int calls = 0;
    EXPECT_TRUE(CallGuarded([](void* count) { ++*static_cast<int*>(count); }, &calls));
    EXPECT_EQ(calls, 1);
}

TEST(GuardedCallTest, GuardedBuffersEndAtAnInaccessiblePage) {
    for (std::size_t size : {std::size_t(1), std::size_t(4), std::size_t(4096), std::size_t(5000)}) {
        GuardedBuffer buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        EXPECT_TRUE(CallGuarded(
            [](void* block) {
                auto* b = static_cast<GuardedBuffer*>(block);
                for (std::size_t i = 0; i < b->Size(); ++i)
                    if (b->Data()[i] == 0) b->Data()[i] = 'a';
            },
            &buffer))
            << size;
        EXPECT_EQ(std::string(buffer.Data(), size), std::string(size, 'a'));
        EXPECT_FALSE(CallGuarded(WriteAt, buffer.Data() + size)) << size;
    }
}

TEST(GuardedCallTest, GuardsNestAndExceptionsPassThrough) {
    struct Frame {
        bool inner = true;
    } frame;
    EXPECT_TRUE(CallGuarded(
        [](void* context) {
            int signal = SIGSEGV;
            static_cast<Frame*>(context)->inner = CallGuarded(Raise, &signal);
        },
        &frame));
    EXPECT_FALSE(frame.inner);
    EXPECT_THROW(CallGuarded([](void*) { throw std::runtime_error("thrown"); }, nullptr), std::runtime_error);
    // The guard of the call that threw is gone; a fault in the next call is that call's.
    int signal = SIGSEGV;
    EXPECT_FALSE(CallGuarded(Raise, &signal));
}

TEST(GuardedCallDeathTest, FaultsOutsideEveryGuardStillEndTheProcess) {
    int signal = SIGILL;
    ASSERT_FALSE(CallGuarded(Raise, &signal)); // the handler is in place
    EXPECT_DEATH(raise(SIGSEGV), "");
}

} // namespace
} // namespace tw::platform
