#include "core/locked/Batch.h"

#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"

#include <algorithm>
#include <system_error>

namespace kelvora::locked {
namespace {

bool nameTaken(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status: a dangling link still holds the name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

std::filesystem::path normalised(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

}  // namespace

bool BatchContext::takenByThisBatch(const std::filesystem::path& path) const {
    const std::filesystem::path wanted = normalised(path);
    return std::any_of(result_.outputs.begin(), result_.outputs.end(),
                       [&](const std::filesystem::path& output) { return normalised(output) == wanted; });
}

std::filesystem::path BatchContext::firstFreeNumberedName(const std::filesystem::path& path) const {
    for (int number = 2;; ++number) {
        std::filesystem::path candidate = numberedName(path, number);
        if (!nameTaken(candidate) && !takenByThisBatch(candidate)) return candidate;
    }
}

std::optional<OutputPlan> BatchContext::planOutput(const std::filesystem::path& source,
                                                   const std::filesystem::path& desired) {
    if (sameFile(source, desired)) {
        throw EOutputIsSource("Cannot write \"" + desired.string() +
                              "\": it is the file being read, which is left as it is.");
    }
    const bool produced = takenByThisBatch(desired);
    if (!produced && !nameTaken(desired)) return OutputPlan{desired};

    const OutputConflict conflict{source, desired, produced};
    ConflictDecision decision =
        job_.callbacks.onConflict ? job_.callbacks.onConflict(conflict) : ConflictDecision::Skip;
    if (produced && decision == ConflictDecision::Overwrite) decision = ConflictDecision::KeepBoth;

    switch (decision) {
        case ConflictDecision::Overwrite:
            return OutputPlan{desired, FileOutput::Replace::Yes, false};
        case ConflictDecision::KeepBoth:
            return OutputPlan{firstFreeNumberedName(desired), FileOutput::Replace::No, true};
        case ConflictDecision::Skip:
            break;
    }
    result_.skipped.push_back(source);
    return std::nullopt;
}

std::filesystem::path BatchContext::commitOutput(FileOutput& output, const OutputPlan& plan) {
    std::filesystem::path target = plan.target;
    for (;;) {
        try {
            output.commitAs(target, plan.replace);
            break;
        } catch (const ETargetExists&) {
            // Someone took the name between the plan and now: never replace it.
            if (!plan.keepBoth) throw;
            target = firstFreeNumberedName(target);
        }
    }
    result_.outputs.push_back(target);
    return target;
}

void BatchContext::passwordError(const std::filesystem::path& file) {
    const std::string message = "Password Error! [" + file.string() + "]";
    if (job_.callbacks.onPasswordError) job_.callbacks.onPasswordError(message);
    throw EBatchPasswordError(message);
}

BatchResult BatchRunner::run(const BatchJob& job) {
    BatchContext context(job);
    crypto::ProgressState& progress = *job.progress;
    BatchResult& result = context.result();
    const auto endBatch = [&](BatchResult::Outcome outcome, const std::filesystem::path& file, std::string message) {
        result.outcome = outcome;
        result.failedFile = file;
        result.message = std::move(message);
        progress.State.store(crypto::ProgressState::Failed);
    };
    for (const std::filesystem::path& file : job.WorkList) {
        progress.setCurrentFile(file.string());
        try {
            // A cancel pressed between two files stops before the next begins.
            if (progress.cancelRequested()) throw EAESExitError();
            job.worker(file, context);
            progress.State.store(crypto::ProgressState::FileDone);
        } catch (const EAESExitError&) {
            endBatch(BatchResult::Outcome::Cancelled, file, std::string());
        } catch (const EBatchPasswordError& e) {
            endBatch(BatchResult::Outcome::WrongPassword, file, e.what());
        } catch (const std::exception& e) {
            endBatch(BatchResult::Outcome::Failed, file, e.what());
        } catch (...) {
            endBatch(BatchResult::Outcome::Failed, file, "Unknown error");
        }
        if (result.outcome != BatchResult::Outcome::Finished) break;
    }
    return std::move(result);
}

BatchRunner& BatchRunner::global() {
    static BatchRunner runner;
    return runner;
}

BatchRunner::~BatchRunner() {
    if (!WorkerThread.joinable()) return;
    // Stopping at the next check removes the partial output; leaving the
    // thread running past the end of the program would not.
    job_->progress->requestCancel();
    WorkerThread.join();
}

bool BatchRunner::busy() const {
    std::lock_guard lock(mutex_);
    return job_ != nullptr;
}

bool BatchRunner::waitFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(finishedMutex_);
    return finishedSignal_.wait_for(lock, timeout, [this] { return finished(); });
}

bool BatchRunner::start(BatchJob job) {
    std::lock_guard lock(mutex_);
    if (job_) return false;
    job.progress->reset();
    job_ = std::make_unique<BatchJob>(std::move(job));
    finished_.store(false, std::memory_order_release);
    try {
        WorkerThread = std::thread([this] {
            result_ = run(*job_);
            {
                std::lock_guard signalLock(finishedMutex_);
                finished_.store(true, std::memory_order_release);
            }
            finishedSignal_.notify_all();
            if (job_->callbacks.onFinished) job_->callbacks.onFinished();
        });
    } catch (...) {
        // No thread, no batch: the program must not stay busy for ever.
        job_.reset();
        throw;
    }
    return true;
}

BatchResult BatchRunner::collect() {
    std::lock_guard lock(mutex_);
    if (WorkerThread.joinable()) WorkerThread.join();
    if (job_) crypto::secureWipe(job_->BatchPassword.data(), job_->BatchPassword.size());
    job_.reset();
    return std::move(result_);
}

}  // namespace kelvora::locked
