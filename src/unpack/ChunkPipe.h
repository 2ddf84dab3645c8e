// The bounded hand-over between the thread that decompresses a cabinet and the thread that writes its
// entries: per entry, optionally "the output was opened", its data in chunks and an end carrying
// libmspack's result, in the order they were made.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace tw::unpack {

enum class OpenFailure;

struct PipeItem {
    enum class Kind { Opened, Data, End };
    Kind kind = Kind::End;
    std::vector<uint8_t> bytes;   // Data: the chunk
    std::vector<uint32_t> pieces; // Data: the sizes of the writes it was made of, in order
    int error = 0;                // End: libmspack's result for the entry
    OpenFailure openFailure{};    // End: what the last failed open was
};

class ChunkPipe {
public:
    // At most `limit` bytes of chunk storage wait in the pipe; the producer blocks beyond it.
    explicit ChunkPipe(std::size_t limit) : limit_(limit) {}

    // Producer side; false once the pipe is stopped (the item is dropped).
    bool Push(PipeItem item);
    // Producer side: everything pushed so far becomes visible to a waiting consumer.
    void Flush();
    // Consumer side: the next item; false when the pipe is stopped and nothing waits any more.
    bool Take(PipeItem& item);
    // Either side: no more items are accepted; both sides wake up.
    void Stop();
    bool Stopped();

private:
    bool WakeConsumer() const;

    std::mutex mutex_;
    std::condition_variable consumerWakes_, producerWakes_;
    std::deque<PipeItem> items_; // guarded by mutex_
    std::deque<PipeItem> taken_; // the consumer's own batch, touched by the consumer only
    std::size_t limit_;
    std::size_t stored_ = 0;       // guarded: bytes of the chunks in items_
    bool stopped_ = false;         // guarded
    bool flushed_ = false;         // guarded: the producer asked to hand over what waits
    bool consumerWaiting_ = false; // guarded
    bool producerWaiting_ = false; // guarded
};

} // namespace tw::unpack
