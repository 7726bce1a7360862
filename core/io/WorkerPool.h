#pragma once

// The one way work is handed to other threads in the core (compare pigz's
// yarn): a fixed set of helper threads taking jobs from a bounded queue in
// the order they were posted. Each job belongs to a Batch; the caller
// collects results in its own order by waiting for its batches in that
// order, and the first exception a batch's jobs raised comes back out of
// wait() on the caller's thread. The thread that waits runs queued jobs
// itself meanwhile, so that a pool of N helpers keeps N + 1 cores busy and a
// pool of none still gets everything done.
//
//   WorkerPool pool(maxQueued, WorkerPool::helperThreads());
//   WorkerPool::Batch batch;
//   pool.post(batch, {&runOne, this, &item, i});   // runOne(this, &item, i) on some thread
//   ... read or write the next part of the file ...
//   pool.wait(batch);   // every job of the batch has run; rethrows the first failure
//   pool.cancel();      // before the items the jobs work on go away
//
// Jobs are plain functions with two pointers and an index rather than
// std::function or an interface to inherit, so that the static
// self-unlocking programs, which link this too, stay small.

#include "core/io/Errors.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvora {

class WorkerPool {
public:
    struct Job {
        void (*run)(void* owner, void* item, std::size_t index);
        void* owner;
        void* item = nullptr;
        std::size_t index = 0;
    };

    // The jobs posted together whose end one caller waits for. It must
    // outlive its jobs: its owner calls cancel() before freeing it.
    class Batch {
    public:
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        friend class WorkerPool;
        std::size_t pending_ = 0;
        std::exception_ptr error_;
        bool cancelled_ = false;
    };

    // Raised by wait() for a batch whose queued jobs cancel() dropped, and
    // by post() after cancel().
    class Cancelled : public Exception {
    public:
        Cancelled() : Exception("The work was cancelled.") {}
    };

    enum class Start {
        // Once two jobs are queued: a single job (a small file's only
        // block or chunk) is run by wait() and never pays for a thread.
        WhenTwoQueued,
        // With the first job, for work that must go on beside the caller
        // (a producer feeding the caller through a pipe).
        AtOnce,
    };

    // Room for `maxQueued` jobs not yet started; up to `threads` helpers.
    // When the system gives fewer, wait() runs what is left itself; a pool
    // that starts AtOnce raises the system's error from post() when it
    // gets none at all.
    WorkerPool(std::size_t maxQueued, unsigned threads, Start start = Start::WhenTwoQueued);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Raises Exception when the queue is full (callers bound their work in
    // hand to maxQueued) and Cancelled after cancel().
    void post(Batch& batch, Job job);
    // Returns once every job of the batch has run, running queued jobs
    // meanwhile; rethrows the first exception one of them raised, or raises
    // Cancelled when cancel() dropped some. The batch is then empty again.
    void wait(Batch& batch);
    // True when no job of the batch is queued or running: for a caller that
    // polls (to paint progress) before it waits.
    bool finished(const Batch& batch);
    // Drops the jobs not yet started (their batches' wait() raises
    // Cancelled), lets the running ones end and joins the threads. The pool
    // takes no more jobs. Called before the items the jobs work on are
    // freed or wiped; the destructor calls it too.
    void cancel() noexcept;

    // Helpers for work split across cores: one fewer than the processor's
    // cores (the waiting caller is the other), 1 to `most`.
    static unsigned helperThreads(unsigned most = 3) noexcept;

private:
    struct Queued {
        Batch* batch;
        Job job;
    };

    void startThreads();
    void workLoop();
    void runFront(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    std::vector<Queued> queue_;  // a ring: `queued_` jobs from `head_` on
    std::size_t head_ = 0;
    std::size_t queued_ = 0;
    std::vector<std::thread> threads_;
    Start start_;
    bool cancelled_ = false;
    unsigned wanted_ = 0;  // helper threads not started yet
};

}  // namespace kelvora
