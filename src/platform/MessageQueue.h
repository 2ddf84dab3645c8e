// The main thread's message queue, which the engine's hidden main window is: other threads hand it calls to
// run on the main thread, and the main thread runs them while it drains the queue.
#pragma once

#include <cstdint>
#include <functional>

namespace tw::platform {

using QueuedCall = std::function<void()>;

// Makes the calling thread the main thread (the first thread that uses the queue otherwise).
void SetMainThread();
bool IsMainThread();

// Queues a call for the main thread and returns at once.
void PostToMainThread(QueuedCall call);
// Runs the call on the main thread and waits until it has run; on the main thread it runs at once.
void SendToMainThread(const QueuedCall& call);
// Main thread: runs every call queued so far; false when there was none.
bool ProcessMessages();
// Main thread: waits up to `milliseconds` for a call to be queued; true when one is waiting.
bool WaitForMessages(uint32_t milliseconds);

} // namespace tw::platform
