#pragma once

// A bounded one-way pipe between two threads, seen as a Stream by both: the
// producer writes, the consumer reads in order. It holds at most a few
// chunks, so a fast producer waits for a slow consumer and memory stays
// bounded. The producer runs on a WorkerPool thread of the pipe's own.
//
//   BytePipe pipe(declaredSize);
//   pipe.startProducer([&](Stream& out) { ... write into out ... });
//   ... read from pipe until it returns 0 ...
//   pipe.finish();   // stops the producer, raises its failure
//
// On any other path the destructor stops the producer; its failure is then
// dropped, as the consumer's own is the one in flight.

#include "core/io/Stream.h"
#include "core/io/WorkerPool.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace kelvora {

class BytePipe final : public Stream {
public:
    // size() reports declaredSize: the count the consumer may plan with.
    explicit BytePipe(std::int64_t declaredSize, std::size_t chunkBytes = 1024 * 1024, std::size_t maxChunks = 4);
    ~BytePipe() override;
    BytePipe(const BytePipe&) = delete;
    BytePipe& operator=(const BytePipe&) = delete;

    // Runs fn on a thread of its own, then closes the pipe; an exception
    // from fn is kept for the consumer (rethrown by read() once the whole
    // chunks written before it are taken, and by finish()); the bytes of a
    // chunk it left unfilled are dropped. Once per pipe.
    void startProducer(std::function<void(Stream& out)> fn);

    // Consumer: blocks until bytes arrive; returns 0 at the end.
    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Consumer, after its last read: no more reads will come, so a waiting
    // or later write fails; waits for the producer to end and raises its
    // failure. Bytes it had not handed over are dropped.
    void finish();

    // The producer may have up to n whole chunks waiting from now on; ones
    // already waiting over a lowered limit stay.
    void limitChunks(std::size_t n);

    std::size_t write(std::span<const std::uint8_t> data) override;  // producer side, through produce()
    std::int64_t size() override { return declaredSize_; }
    std::int64_t position() override { return readCount_; }
    void seek(std::int64_t position) override;  // refused unless to position()
    void setSize(std::int64_t newSize) override;

private:
    class Abandoned {};
    static void produceJob(void* pipe, void* item, std::size_t index);
    void produce() noexcept;
    void abandon() noexcept;
    void pushChunk(std::vector<std::uint8_t> chunk);

    std::int64_t declaredSize_;
    std::size_t chunkBytes_;
    std::size_t maxChunks_;
    std::int64_t readCount_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::vector<std::uint8_t> spare_;    // a read chunk, to be filled again
    std::vector<std::uint8_t> filling_;  // producer's side
    std::vector<std::uint8_t> reading_;  // consumer's side
    std::size_t readOffset_ = 0;
    bool closed_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;

    std::function<void(Stream& out)> producer_;
    WorkerPool thread_;
    WorkerPool::Batch produced_;
};

}  // namespace kelvora
