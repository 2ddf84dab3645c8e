// The main thread's queue on the emulated machine: a locked list of calls. The main thread waits on one
// condition for calls to come; a sender waits on another for its own call to have run, so that neither
// wakes the other in vain.
#include "platform/MessageQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace tw::platform {

namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable queued;   // the main thread's wait for calls
    std::condition_variable answered; // the senders' wait for their calls to have run
    std::deque<QueuedCall> calls;
    // Read by every event of the worker: no lock, so that the two threads do not meet on the mutex.
    std::atomic<std::thread::id> mainThread;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

} // namespace

void SetMainThread() {
    TheQueue().mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
    Queue& queue = TheQueue();
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id main = queue.mainThread.load();
    // The first thread that asks becomes the main thread, unless one was set.
    if (main == std::thread::id() && queue.mainThread.compare_exchange_strong(main, self)) return true;
    return main == self;
}

void PostToMainThread(QueuedCall call) {
    Queue& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        queue.calls.push_back(std::move(call));
    }
    queue.queued.notify_all();
}

void SendToMainThread(const QueuedCall& call) {
    if (IsMainThread()) return call();
    Queue& queue = TheQueue();
    bool done = false; // lives on the sender's stack: the main thread touches it only under the lock
    PostToMainThread([&] {
        // The sender is answered even when the call throws; the main thread gets the exception.
        const auto answer = [&] {
            {
                std::lock_guard lock(queue.mutex);
                done = true;
            }
            queue.answered.notify_all();
        };
        try {
            call();
        } catch (...) {
            answer();
            throw;
        }
        answer();
    });
    std::unique_lock lock(queue.mutex);
    queue.answered.wait(lock, [&] { return done; });
}

// Another thread's wait (a worker waiting for a program it started) has no queue of its own here: it runs
// nothing. Every waiting call runs even when one throws; the first exception is thrown again afterwards.
bool ProcessMessages() {
    if (!IsMainThread()) return false;
    Queue& queue = TheQueue();
    std::deque<QueuedCall> calls;
    {
        std::lock_guard lock(queue.mutex);
        calls.swap(queue.calls);
    }
    std::exception_ptr failure;
    for (auto& call : calls) {
        try {
            call();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return !calls.empty();
}

bool WaitForMessages(uint32_t milliseconds) {
    Queue& queue = TheQueue();
    std::unique_lock lock(queue.mutex);
    return queue.queued.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                 [&] { return !queue.calls.empty(); });
}

} // namespace tw::platform
