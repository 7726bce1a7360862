#pragma once

// A small pool of threads for the chunk sealing and opening of the Kelvora 2
// streams. Chunks are independent (each has its own nonce), so a stream
// hands a batch of them to the pool and keeps reading or writing the file
// meanwhile; the thread that waits for a batch runs queued jobs itself, so
// that on a 2-core machine one helper thread and the caller keep both busy.
//
//   ChunkWorkers workers(maxQueued);
//   ChunkWorkers::Batch batch;
//   for (...) workers.post(batch, {work, stream}, slot, chunk);   // work(stream, slot, chunk)
//   ... read the next part of the file ...
//   workers.wait(batch);   // every job has run; rethrows the first failure
//
// Plain function-free jobs and a fixed queue keep the static self-unlocking
// program, which links this too, small.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvora::strong {

struct ChunkSlot;

// What the workers run: one chunk of one slot, for the stream `owner`. A
// plain function rather than an interface the streams inherit beside
// Stream, whose run-time type support the static programs would carry.
using ChunkWork = void (*)(void* owner, ChunkSlot& slot, std::size_t chunk);

class ChunkWorkers {
public:
    class Batch {
    public:
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class ChunkWorkers;
        std::size_t pending_ = 0;
        std::exception_ptr error_;
    };

    // Room for `maxQueued` jobs at a time; up to `threads` helper threads,
    // started when a second job is queued. With none (or when the system
    // gives none) wait() runs every job itself.
    explicit ChunkWorkers(std::size_t maxQueued, unsigned threads = helperThreads());
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    struct Task {
        ChunkWork work;
        void* owner;
    };
    void post(Batch& batch, Task task, ChunkSlot& slot, std::size_t chunk);
    // Returns once every job posted to `batch` has run, and rethrows the
    // first exception one of them raised.
    void wait(Batch& batch);
    // Drops the jobs not yet started and joins the threads. A stream calls
    // it before it frees or wipes the buffers its jobs work on.
    void stop() noexcept;

    // One fewer than the processor's cores (the caller is the other), 1 to 3.
    static unsigned helperThreads() noexcept;

private:
    struct Job {
        Batch* batch;
        Task task;
        ChunkSlot* slot;
        std::size_t chunk;
    };

    void startThreads();
    void workLoop();
    void runFront(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::vector<Job> queue_;  // a ring: `queued_` jobs from `head_` on
    std::size_t head_ = 0;
    std::size_t queued_ = 0;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    unsigned wanted_ = 0;  // helper threads not started yet
};

}  // namespace kelvora::strong
