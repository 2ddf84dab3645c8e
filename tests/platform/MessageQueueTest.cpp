// The main thread's queue as every host has it: calls of other threads run on the main thread, in the order
// they were posted, while it drains; a sender waits until its call has run.
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tw::platform {
namespace {

TEST(MainThreadQueueTest, PostedCallsRunInTheirOrderOnTheMainThread) {
    SetMainThread();
    while (ProcessMessages()) {
    }
    EXPECT_FALSE(WaitForMessages(0));
    std::vector<int> order;
    bool allOnMainThread = true;
    std::thread worker([&] {
        for (int call = 1; call <= 3; ++call)
            PostToMainThread([&, call] {
                order.push_back(call);
                allOnMainThread = allOnMainThread && IsMainThread();
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the main thread drains its queue";
    EXPECT_TRUE(WaitForMessages(0));
    EXPECT_TRUE(ProcessMessages());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(allOnMainThread);
    EXPECT_FALSE(ProcessMessages());
}

TEST(MainThreadQueueTest, ASenderWaitsWhileTheMainThreadRunsItsCall) {
    SetMainThread();
    while (ProcessMessages()) {
    }
    std::atomic<int> runs = 0;
    std::atomic<bool> sent = false;
    bool ranBeforeTheSendReturned = true, ranOnMainThread = false;
    std::thread worker([&] {
        SendToMainThread([&] {
            ranOnMainThread = IsMainThread();
            ++runs;
        });
        ranBeforeTheSendReturned = runs == 1;
        sent = true;
    });
    // The main thread waits for the call, then runs it.
    EXPECT_TRUE(WaitForMessages(10000));
    while (!sent) {
        ProcessMessages();
        WaitForMessages(50);
    }
    worker.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ranBeforeTheSendReturned);
    EXPECT_TRUE(ranOnMainThread);

    SendToMainThread([&] { ++runs; });
    EXPECT_EQ(runs, 2) << "on the main thread a sent call runs at once";
}

// A call that throws loses no other call and leaves no sender waiting: the main thread gets the exception
// once the queue is drained. Another thread's drain runs none of the main thread's calls.
TEST(MainThreadQueueTest, ACallThatThrowsLosesNothingAndOnlyTheMainThreadRunsCalls) {
    SetMainThread();
    while (ProcessMessages()) {
    }
    std::vector<int> ran;
    bool workerRanSomething = true;
    std::atomic<bool> sent = false;
    std::thread worker([&] {
        PostToMainThread([&] { ran.push_back(1); });
        workerRanSomething = ProcessMessages();
        SendToMainThread([&] {
            ran.push_back(2);
            throw std::runtime_error("call failed");
        });
        sent = true;
    });
    PostToMainThread([&] { ran.push_back(3); });
    bool thrown = false;
    while (!sent) {
        try {
            ProcessMessages();
        } catch (const std::runtime_error&) {
            thrown = true;
        }
        WaitForMessages(50);
    }
    worker.join();
    while (ProcessMessages()) {
    }
    EXPECT_FALSE(workerRanSomething);
    EXPECT_TRUE(thrown);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace tw::platform
