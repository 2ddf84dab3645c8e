// The consumer takes everything waiting in one lock and is woken only when enough has gathered, so that
// small entries do not cost a thread switch each.
#include "unpack/ChunkPipe.h"

namespace tw::unpack {

namespace {

// A waiting consumer is woken once this much data or this many items have gathered.
constexpr std::size_t kWakeBytes = 1 << 20;
constexpr std::size_t kWakeItems = 256;

} // namespace

bool ChunkPipe::WakeConsumer() const {
    return consumerWaiting_ && (stored_ >= kWakeBytes || items_.size() >= kWakeItems);
}

bool ChunkPipe::Push(PipeItem item) {
    std::unique_lock lock(mutex_);
    if (!stopped_ && stored_ >= limit_) {
        // Full: let the consumer have it all, then wait for room.
        if (consumerWaiting_) consumerWakes_.notify_one();
        producerWaiting_ = true;
        producerWakes_.wait(lock, [&] { return stopped_ || stored_ < limit_; });
        producerWaiting_ = false;
    }
    if (stopped_) return false;
    stored_ += item.bytes.capacity();
    items_.push_back(std::move(item));
    if (WakeConsumer()) consumerWakes_.notify_one();
    return true;
}

void ChunkPipe::Flush() {
    std::lock_guard lock(mutex_);
    flushed_ = true;
    if (consumerWaiting_) consumerWakes_.notify_one();
}

bool ChunkPipe::Take(PipeItem& item) {
    if (taken_.empty()) {
        std::unique_lock lock(mutex_);
        if (items_.empty() && !stopped_) {
            consumerWaiting_ = true;
            consumerWakes_.wait(lock,
                                [&] { return stopped_ || flushed_ || WakeConsumer() || producerWaiting_; });
            consumerWaiting_ = false;
        }
        if (stopped_) return false;
        taken_.swap(items_);
        stored_ = 0;
        flushed_ = false;
        if (producerWaiting_) producerWakes_.notify_one();
    }
    if (taken_.empty()) return false;
    item = std::move(taken_.front());
    taken_.pop_front();
    return true;
}

void ChunkPipe::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    consumerWakes_.notify_all();
    producerWakes_.notify_all();
}

bool ChunkPipe::Stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

} // namespace tw::unpack
