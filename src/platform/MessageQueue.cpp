// The main thread's queue: a locked list of calls; Send waits on its own flag until the main thread ran it.
#include "platform/MessageQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tw::platform {

namespace {

// One queue for the process; its mutex guards the calls, the main-thread fields and the done flags
// of waiting senders.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QueuedCall> calls;
    std::thread::id mainThread;
    bool mainThreadSet = false;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

} // namespace

void SetMainThread() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.mainThread = std::this_thread::get_id();
    queue.mainThreadSet = true;
}

bool IsMainThread() {
    Queue& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    // Without SetMainThread, the first thread that asks becomes the main thread.
    if (!queue.mainThreadSet) queue.mainThread = std::this_thread::get_id(), queue.mainThreadSet = true;
    return queue.mainThread == std::this_thread::get_id();
}

void PostToMainThread(QueuedCall call) {
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.calls.push_back(std::move(call));
    }
    queue.changed.notify_all();
}

void SendToMainThread(const QueuedCall& call) {
    // On the main thread the call runs at once: only that thread drains the queue, so waiting
    // there would never end.
    if (IsMainThread()) return call();
    Queue& queue = TheQueue();
    bool done = false;
    PostToMainThread([&] {
        call();
        // done is set under the mutex so the sender's wait cannot miss it; the sender is woken by
        // the notify after ProcessMessages has run the whole batch.
        std::lock_guard lock(queue.mutex);
        done = true;
    });
    std::unique_lock lock(queue.mutex);
    queue.changed.wait(lock, [&] { return done; });
}

bool ProcessMessages() {
    Queue& queue = TheQueue();
    std::deque<QueuedCall> calls;
    {
        std::lock_guard lock(queue.mutex);
        // The whole batch is swapped out so the calls run without the lock; calls they post wait
        // for the next ProcessMessages.
        calls.swap(queue.calls);
    }
    for (auto& call : calls) call();
    // The same notification wakes WaitForMessages callers, whose check then finds the queue empty
    // unless something was posted meanwhile.
    queue.changed.notify_all(); // senders waiting for their call
    return !calls.empty();
}

bool WaitForMessages(uint32_t milliseconds) {
    Queue& queue = TheQueue();
    std::unique_lock lock(queue.mutex);
    // True when calls are pending at wake-up, also when that happens only at the time-out.
    return queue.changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return !queue.calls.empty(); });
}

} // namespace tw::platform
