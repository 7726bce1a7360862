#include "core/strong/ChunkWorkers.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <utility>

namespace kelvora::strong {

unsigned ChunkWorkers::helperThreads() noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 2u, 4u) - 1;
}

ChunkWorkers::ChunkWorkers(std::size_t maxQueued, unsigned threads) : queue_(maxQueued), wanted_(threads) {}

// Called with the lock held, once two jobs wait: a stream of a single chunk
// (every small file) runs it in wait() and never pays for a thread.
void ChunkWorkers::startThreads() {
    const unsigned threads = std::exchange(wanted_, 0);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { workLoop(); });
        } catch (...) {
            // No more threads to be had (std::system_error): fewer helpers
            // only cost speed, as wait() runs whatever is left itself.
            break;
        }
    }
}

ChunkWorkers::~ChunkWorkers() {
    stop();
}

void ChunkWorkers::stop() noexcept {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_ = 0;
    }
    jobQueued_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

void ChunkWorkers::post(Batch& batch, Task task, ChunkSlot& slot, std::size_t chunk) {
    {
        const std::lock_guard lock(mutex_);
        // The streams never have more chunks in hand than their slots hold.
        if (queued_ == queue_.size()) throw Exception("Too many chunks queued.");
        queue_[(head_ + queued_) % queue_.size()] = Job{&batch, task, &slot, chunk};
        ++queued_;
        ++batch.pending_;
        if (queued_ > 1 && wanted_ > 0 && !stopping_) startThreads();
    }
    jobQueued_.notify_one();
}

void ChunkWorkers::wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    while (batch.pending_ > 0) {
        if (queued_ > 0) {
            runFront(lock);
        } else {
            jobDone_.wait(lock);
        }
    }
    if (batch.error_) std::rethrow_exception(std::exchange(batch.error_, nullptr));
}

void ChunkWorkers::workLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        jobQueued_.wait(lock, [this] { return stopping_ || queued_ > 0; });
        if (stopping_) return;
        runFront(lock);
    }
}

// Runs the oldest queued job with the lock released; its failure is kept
// for the batch's wait().
void ChunkWorkers::runFront(std::unique_lock<std::mutex>& lock) {
    const Job job = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --queued_;
    lock.unlock();
    std::exception_ptr error;
    try {
        job.task.work(job.task.owner, *job.slot, job.chunk);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !job.batch->error_) job.batch->error_ = error;
    if (--job.batch->pending_ == 0) jobDone_.notify_all();
}

}  // namespace kelvora::strong
