/*
 * Runs posted jobs on helper threads and on the thread that waits for them. post() fills a ring;
 * workLoop() and wait() both empty it through runFront(), which counts the job's batch down and
 * wakes the waiters at zero. One mutex guards the ring and the batches' state, and it is released
 * while a job runs.
 */
#include "core/io/WorkerPool.h"

#include <algorithm>
#include <utility>

namespace kelvora {

unsigned WorkerPool::helperThreads(unsigned most) noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    // 8 cores with `most` 3 give clamp(8, 2, 4) - 1 = 3; an unknown count, reported as 0, gives 1.
    return std::clamp(cores, 2u, std::max(most, 1u) + 1) - 1;
}

// At least one slot, since the ring's indexes are taken modulo its size.
WorkerPool::WorkerPool(std::size_t maxQueued, unsigned threads, Start start)
    : queue_(std::max<std::size_t>(maxQueued, 1)), start_(start), wanted_(threads) {}

WorkerPool::~WorkerPool() {
    cancel();
}

// Called with the lock held.
void WorkerPool::startThreads() {
    const unsigned threads = std::exchange(wanted_, 0);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { workLoop(); });
        } catch (...) {
            // No more threads to be had (std::system_error): fewer helpers
            // only cost speed, as wait() runs whatever is left itself. Work
            // that must run beside the caller cannot do without one.
            if (threads_.empty() && start_ == Start::AtOnce) throw;
            break;
        }
    }
}

void WorkerPool::post(Batch& batch, Job job) {
    {
        const std::lock_guard lock(mutex_);
        if (cancelled_) throw Cancelled();
        if (queued_ == queue_.size()) throw Exception("Too many jobs queued.");
        // queued_ does not yet count this job, so above 0 means this is at least the second one
        // waiting.
        if (wanted_ > 0 && (start_ == Start::AtOnce || queued_ > 0)) startThreads();
        queue_[(head_ + queued_) % queue_.size()] = Queued{&batch, job};
        ++queued_;
        ++batch.pending_;
    }
    jobQueued_.notify_one();
}

void WorkerPool::wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    while (batch.pending_ > 0) {
        // The front job may belong to another batch; running it still brings this one's turn
        // nearer.
        if (queued_ > 0) {
            runFront(lock);
        } else {
            jobDone_.wait(lock);
        }
    }
    // Both marks are cleared before anything is thrown, so the batch can be used again; a job's
    // own error wins over the cancellation.
    const bool cancelled = std::exchange(batch.cancelled_, false);
    if (batch.error_) std::rethrow_exception(std::exchange(batch.error_, nullptr));
    if (cancelled) throw Cancelled();
}

bool WorkerPool::finished(const Batch& batch) {
    const std::lock_guard lock(mutex_);
    return batch.pending_ == 0;
}

void WorkerPool::cancel() noexcept {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
        wanted_ = 0;
        for (; queued_ > 0; --queued_) {
            Batch& batch = *queue_[head_].batch;
            --batch.pending_;
            batch.cancelled_ = true;
            head_ = (head_ + 1) % queue_.size();
        }
    }
    // Idle helpers wake to leave their loop, and waiters to see that their dropped jobs no longer
    // count.
    jobQueued_.notify_all();
    jobDone_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

void WorkerPool::workLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        jobQueued_.wait(lock, [this] { return cancelled_ || queued_ > 0; });
        if (queued_ == 0) return;
        runFront(lock);
    }
}

// Runs the oldest queued job with the lock released; its failure is kept
// for the batch's wait().
void WorkerPool::runFront(std::unique_lock<std::mutex>& lock) {
    const Queued front = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --queued_;
    lock.unlock();
    std::exception_ptr error;
    try {
        front.job.run(front.job.owner, front.job.item, front.job.index);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    if (error && !front.batch->error_) front.batch->error_ = error;
    // The batch's last use: once the lock is released at zero, its waiter may return and free it.
    if (--front.batch->pending_ == 0) jobDone_.notify_all();
}

}  // namespace kelvora
