#include "core/io/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kelvora {
namespace {

// Jobs that record when and where they ran, take a little time that varies
// from job to job (so that later jobs often end before earlier ones), and
// throw "job N" when told to.
struct Recorder {
    explicit Recorder(std::size_t jobs, std::set<std::size_t> failingJobs = {})
        : failing(std::move(failingJobs)), done(jobs), runs(jobs), ranOnCaller(jobs) {}

    static void run(void* recorder, void*, std::size_t job) {
        auto& self = *static_cast<Recorder*>(recorder);
        {
            const std::lock_guard lock(self.mutex);
            self.started.push_back(job);
        }
        ++self.runs[job];
        self.ranOnCaller[job] = std::this_thread::get_id() == self.caller;
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((job * 7) % 5)));
        if (self.failing.count(job) != 0) throw std::runtime_error("job " + std::to_string(job));
        self.done[job] = true;
    }

    const std::thread::id caller = std::this_thread::get_id();
    const std::set<std::size_t> failing;
    std::vector<std::atomic<bool>> done;
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<bool>> ranOnCaller;
    std::mutex mutex;
    std::vector<std::size_t> started;
};

// How a row's jobs are grouped into batches.
enum class Grouping { BatchAJob, BatchesOfFour, OneBatch };

std::size_t batchOf(Grouping grouping, std::size_t job) {
    switch (grouping) {
        case Grouping::BatchAJob:
            return job;
        case Grouping::BatchesOfFour:
            return job / 4;
        case Grouping::OneBatch:
            return 0;
    }
    return 0;
}

// Every job is posted, then the batches are waited for in order, as the
// streams collect their results. Checked for every row: each job ran once;
// a wait returns only once every job of its batch has ended; a batch with a
// failing job raises the failure of one of its own jobs (the first one
// posted when the caller runs them all), and only that batch does.
TEST(WorkerPool, RunsJobsInOrderAndCarriesFailuresToTheirBatch) {
    const struct {
        const char* name;
        unsigned threads;
        std::size_t jobs;
        Grouping grouping;
        std::set<std::size_t> failing;
    } rows[] = {
        {"no helpers: the waiting caller runs all", 0, 8, Grouping::BatchAJob, {}},
        {"no helpers, the first failure posted wins", 0, 8, Grouping::OneBatch, {2, 5}},
        {"one helper", 1, 16, Grouping::BatchAJob, {}},
        {"one helper, a failure in a later batch", 1, 16, Grouping::BatchesOfFour, {13}},
        {"three helpers, batches of four", 3, 64, Grouping::BatchesOfFour, {}},
        {"three helpers, failures in some batches", 3, 64, Grouping::BatchesOfFour, {5, 17, 18, 63}},
        {"two helpers, one batch, the last job fails", 2, 32, Grouping::OneBatch, {31}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder(row.jobs, row.failing);
        const std::size_t batches = batchOf(row.grouping, row.jobs - 1) + 1;
        std::vector<WorkerPool::Batch> batch(batches);
        WorkerPool pool(row.jobs, row.threads);
        for (std::size_t job = 0; job < row.jobs; ++job)
            pool.post(batch[batchOf(row.grouping, job)], {&Recorder::run, &recorder, nullptr, job});

        for (std::size_t b = 0; b < batches; ++b) {
            std::set<std::string> ownFailures;
            std::string firstPosted;
            for (std::size_t job = 0; job < row.jobs; ++job) {
                if (batchOf(row.grouping, job) != b || row.failing.count(job) == 0) continue;
                ownFailures.insert("job " + std::to_string(job));
                if (firstPosted.empty()) firstPosted = "job " + std::to_string(job);
            }
            try {
                pool.wait(batch[b]);
                EXPECT_TRUE(ownFailures.empty()) << "batch " << b << " raised nothing";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(ownFailures.count(error.what()), 1u) << "batch " << b << " raised " << error.what();
                if (row.threads == 0) {
                    EXPECT_EQ(error.what(), firstPosted);
                }
            }
            for (std::size_t job = 0; job < row.jobs; ++job) {
                if (batchOf(row.grouping, job) == b && row.failing.count(job) == 0) {
                    EXPECT_TRUE(recorder.done[job].load()) << "job " << job << " not done when batch " << b << " was";
                }
            }
            EXPECT_TRUE(pool.finished(batch[b]));
        }
        for (std::size_t job = 0; job < row.jobs; ++job)
            EXPECT_EQ(recorder.runs[job].load(), 1) << "job " << job;
        if (row.threads == 0) {
            std::vector<std::size_t> inOrder(row.jobs);
            for (std::size_t job = 0; job < row.jobs; ++job) {
                inOrder[job] = job;
                EXPECT_TRUE(recorder.ranOnCaller[job].load()) << "job " << job;
            }
            EXPECT_EQ(recorder.started, inOrder);
        }
        // A batch waited for is empty again and takes new jobs.
        Recorder again(1);
        pool.post(batch[0], {&Recorder::run, &again, nullptr, 0});
        EXPECT_NO_THROW(pool.wait(batch[0]));
        EXPECT_TRUE(again.done[0].load());
    }
}

// A job that started at once on the helper, as a pipe's producer does,
// raises its failure out of wait() on the caller's thread.
TEST(WorkerPool, FailureOnTheHelperThreadReachesTheCaller) {
    Recorder recorder(1, {0});
    WorkerPool pool(1, 1, WorkerPool::Start::AtOnce);
    WorkerPool::Batch batch;
    pool.post(batch, {&Recorder::run, &recorder, nullptr, 0});
    while (!pool.finished(batch))
        std::this_thread::yield();
    EXPECT_FALSE(recorder.ranOnCaller[0].load());
    try {
        pool.wait(batch);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "job 0");
    }
}

// A job that holds its helper until the test lets it go.
struct Gate {
    static void run(void* gate, void*, std::size_t) {
        auto& self = *static_cast<Gate*>(gate);
        std::unique_lock lock(self.mutex);
        self.entered = true;
        self.changed.notify_all();
        self.changed.wait(lock, [&] { return self.open; });
        self.finished = true;
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool finished = false;
};

// cancel() drops the queued jobs (their batches raise Cancelled, and they
// never run), lets a running job end, and takes no more jobs; the pool's
// destructor cancels the same way, so nothing hangs on jobs left behind.
TEST(WorkerPool, CancelDropsQueuedJobsAndLetsRunningOnesEnd) {
    const struct {
        const char* name;
        unsigned threads;
        bool cancelByDestructor;
    } rows[] = {
        {"a helper busy, three jobs queued", 1, false},
        {"no helpers, four jobs queued", 0, false},
        {"no helpers, the destructor cancels", 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Gate gate;
        Recorder recorder(4);
        std::vector<WorkerPool::Batch> batch(4);
        std::optional<WorkerPool> pool(std::in_place, 4, row.threads, WorkerPool::Start::AtOnce);
        if (row.threads > 0) {
            pool->post(batch[0], {&Gate::run, &gate});
            gate.waitUntilEntered();
        } else {
            pool->post(batch[0], {&Recorder::run, &recorder, nullptr, 0});
        }
        for (std::size_t job = 1; job < 4; ++job)
            pool->post(batch[job], {&Recorder::run, &recorder, nullptr, job});

        if (row.cancelByDestructor) {
            pool.reset();
        } else {
            // cancel() returns only once the running job has ended: it runs
            // on a thread of its own while this one sees the queue dropped
            // and only then opens the gate.
            std::thread canceller([&] { pool->cancel(); });
            while (!pool->finished(batch[3]))
                std::this_thread::yield();
            gate.release();
            canceller.join();
            EXPECT_THROW(pool->post(batch[1], {&Recorder::run, &recorder, nullptr, 1}), WorkerPool::Cancelled);
            if (row.threads > 0) {
                EXPECT_NO_THROW(pool->wait(batch[0]));
                EXPECT_TRUE(gate.finished);
            } else {
                EXPECT_THROW(pool->wait(batch[0]), WorkerPool::Cancelled);
            }
            for (std::size_t job = 1; job < 4; ++job)
                EXPECT_THROW(pool->wait(batch[job]), WorkerPool::Cancelled) << "job " << job;
        }
        for (std::size_t job = 0; job < 4; ++job)
            EXPECT_EQ(recorder.runs[job].load(), 0) << "job " << job;
    }
}

TEST(WorkerPool, RefusesMoreJobsThanItsQueueHolds) {
    Recorder recorder(3);
    WorkerPool pool(2, 0);
    WorkerPool::Batch batch;
    pool.post(batch, {&Recorder::run, &recorder, nullptr, 0});
    pool.post(batch, {&Recorder::run, &recorder, nullptr, 1});
    EXPECT_THROW(pool.post(batch, {&Recorder::run, &recorder, nullptr, 2}), Exception);
    pool.wait(batch);
    EXPECT_EQ(recorder.runs[0].load() + recorder.runs[1].load() + recorder.runs[2].load(), 2);
}

}  // namespace
}  // namespace kelvora
