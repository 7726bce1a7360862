#pragma once

// A bounded one-way pipe between two threads, seen as a Stream by both: the
// producer writes, the consumer reads in order. It holds at most a few
// chunks, so a fast producer waits for a slow consumer and memory stays
// bounded.
//
//   BytePipe pipe(declaredSize);
//   std::thread producer([&] { pipe.produce([&](Stream& out) { ... write into out ... }); });
//   ... read from pipe until it returns 0 ...
//   pipe.abandon(); producer.join();   // on every path
//   pipe.rethrowProducerError();

#include "core/io/Stream.h"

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

    // Runs fn on the producer's side, then closes the pipe; an exception from
    // fn is kept for the consumer (rethrown by read() once the bytes before
    // it are taken, and by rethrowProducerError()).
    void produce(const std::function<void(Stream& out)>& fn) noexcept;

    // Consumer: blocks until bytes arrive; returns 0 at the end.
    std::size_t read(std::span<std::uint8_t> buffer) override;
    // Consumer: no more reads will come; a waiting or later write fails.
    void abandon() noexcept;
    void rethrowProducerError();

    std::size_t write(std::span<const std::uint8_t> data) override;  // producer side, through produce()
    std::int64_t size() override { return declaredSize_; }
    std::int64_t position() override { return readCount_; }
    void seek(std::int64_t position) override;  // refused unless to position()
    void setSize(std::int64_t newSize) override;

private:
    class Abandoned {};
    void pushChunk(std::vector<std::uint8_t> chunk);

    std::int64_t declaredSize_;
    std::size_t chunkBytes_;
    std::size_t maxChunks_;
    std::int64_t readCount_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::vector<std::uint8_t> filling_;  // producer's side
    std::vector<std::uint8_t> reading_;  // consumer's side
    std::size_t readOffset_ = 0;
    bool closed_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;
};

}  // namespace kelvora
