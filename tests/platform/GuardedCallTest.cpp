/*
 * Checks CallGuarded, which runs a function on a void pointer and returns false when a fault
 * signal ends that call, or true when it returns normally, while C++ exceptions pass through to
 * the caller. GuardedBuffer gives memory whose first byte past Size() lies on an inaccessible
 * page. Writing there causes a real fault, which the tests use to show that guards nest, that a
 * throw removes its call's guard, and that a fault outside every guard still ends the process.
 */
#include "platform/GuardedCall.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "platform/GuardedBuffer.h"

namespace tw::platform {
namespace {

// The volatile store keeps the compiler from dropping the write, so the fault really happens
// inside the guarded call.
void WriteAt(void* address) {
    *static_cast<volatile char*>(address) = 'x';
}

// A write to the inaccessible page right after the buffer: a real access violation on every host.
void WritePastTheEnd(void* buffer) {
    auto* guarded = static_cast<GuardedBuffer*>(buffer);
    WriteAt(guarded->Data() + guarded->Size());
}

#ifndef _WIN32
void Raise(void* signal) {
    raise(*static_cast<int*>(signal));
}

TEST(GuardedCallTest, EveryFaultSignalEndsOnlyTheCall) {
    // Each signal is raised synchronously inside its own guarded call; the counted call afterwards
    // shows the process is still usable.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        int raised = signal;
        EXPECT_FALSE(CallGuarded(Raise, &raised)) << signal;
    }
    int calls = 0;
    EXPECT_TRUE(CallGuarded([](void* count) { ++*static_cast<int*>(count); }, &calls));
    EXPECT_EQ(calls, 1);
}
#endif

TEST(GuardedCallTest, GuardedBuffersEndAtAnInaccessiblePage) {
    // The sizes fall below, at and above a 4096-byte page, so the buffer's end sits at different
    // offsets within a page.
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
        // Data() + size is the first byte beyond the buffer, so the write must fault for every
        // size.
        EXPECT_FALSE(CallGuarded(WriteAt, buffer.Data() + size)) << size;
    }
}

TEST(GuardedCallTest, GuardsNestAndExceptionsPassThrough) {
    GuardedBuffer buffer(1);
    struct Frame {
        GuardedBuffer* buffer;
        bool inner = true;
    } frame{&buffer};
    EXPECT_TRUE(CallGuarded(
        [](void* context) {
            auto* outer = static_cast<Frame*>(context);
            // The inner call faults and returns false, yet the outer call must still return true:
            // only the innermost guard ends.
            outer->inner = CallGuarded(WritePastTheEnd, outer->buffer);
        },
        &frame));
    EXPECT_FALSE(frame.inner);
    EXPECT_THROW(CallGuarded([](void*) { throw std::runtime_error("thrown"); }, nullptr), std::runtime_error);
    // The guard of the call that threw is gone; a fault in the next call is that call's.
    EXPECT_FALSE(CallGuarded(WritePastTheEnd, &buffer));
}

TEST(GuardedCallDeathTest, FaultsOutsideEveryGuardStillEndTheProcess) {
    GuardedBuffer buffer(1);
    ASSERT_FALSE(CallGuarded(WritePastTheEnd, &buffer)); // the handler is in place
    EXPECT_DEATH(WritePastTheEnd(&buffer), "");
}

} // namespace
} // namespace tw::platform
