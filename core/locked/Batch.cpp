#include "core/locked/Batch.h"

#include "core/crypto/StreamCipher.h"
#include "core/folder/TreeBuilder.h"
#include "core/io/Errors.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kelvora::locked {
namespace {

// A group is committed when it holds this many files or bytes, so that the
// outputs waiting for their sync stay few (one descriptor and a small buffer
// each) and a large file is synced and linked on its own at once.
constexpr std::size_t GroupFiles = 128;
constexpr std::int64_t GroupBytes = 16 << 20;

std::filesystem::path normalised(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal();
}

bool nameTaken(const std::filesystem::path& path) {
    struct stat info {};
    // lstat: a dangling link still holds the name.
    return ::lstat(path.c_str(), &info) == 0;
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

BatchContext::BatchContext(const BatchJob& job) : job_(job), strongKey_(std::make_unique<strong::BatchKey>()) {}

// The password keys, the batch's own and those its unlocks remembered, go
// with the batch.
BatchContext::~BatchContext() {
    strong::forgetRememberedKeys();
}

bool BatchContext::takenByThisBatch(const std::filesystem::path& path) const {
    return produced_.count(normalised(path).string()) != 0;
}

std::filesystem::path BatchContext::firstFreeNumberedName(const std::filesystem::path& path, OutputKind kind) const {
    for (int number = 2;; ++number) {
        std::filesystem::path candidate =
            kind == OutputKind::Folder ? folder::numberedFolderName(path, number) : numberedName(path, number);
        if (!nameTaken(candidate) && !takenByThisBatch(candidate)) return candidate;
    }
}

std::optional<OutputPlan> BatchContext::planOutput(const std::filesystem::path& source,
                                                   const std::filesystem::path& desired, OutputKind kind) {
    // One lstat settles the common case of a free name; only a taken one can
    // be the source itself.
    const bool exists = nameTaken(desired);
    if (exists && sameFile(source, desired)) {
        throw EOutputIsSource("Cannot write \"" + desired.string() +
                              "\": it is the file being read, which is left as it is.");
    }
    const bool produced = takenByThisBatch(desired);
    if (!produced && !exists) return OutputPlan{desired};

    const OutputConflict conflict{source, desired, produced};
    ConflictDecision decision =
        job_.callbacks.onConflict ? job_.callbacks.onConflict(conflict) : ConflictDecision::Skip;
    if (produced && decision == ConflictDecision::Overwrite) decision = ConflictDecision::KeepBoth;

    switch (decision) {
        case ConflictDecision::Overwrite:
            return OutputPlan{desired, FileOutput::Replace::Yes, false};
        case ConflictDecision::KeepBoth:
            return OutputPlan{firstFreeNumberedName(desired, kind), FileOutput::Replace::No, true};
        case ConflictDecision::Skip:
            break;
    }
    result_.skipped.push_back(source);
    return std::nullopt;
}

FileOutput& BatchContext::createOutput(const OutputPlan& plan, std::int64_t expectedBytes, mode_t permissions) {
    FileOutput::Options options;
    options.permissions = permissions;
    options.sync = false;  // the group's sync stands in for it
    // Small files get small buffers: a group of them stays a few hundred KiB.
    options.bufferSize = static_cast<std::size_t>(
        std::clamp<std::int64_t>(expectedBytes + 4096, 16 * 1024, FileStream::DefaultBufferSize));
    auto output = std::make_unique<FileOutput>(plan.target, options);
    FileOutput& created = *output;
    pending_.push_back(Pending{std::move(output), plan, currentSource_});
    return created;
}

std::filesystem::path BatchContext::linkIntoPlace(FileOutput& output, const OutputPlan& plan) {
    std::filesystem::path target = plan.target;
    for (;;) {
        try {
            output.commitAs(target, plan.replace);
            break;
        } catch (const ETargetExists&) {
            // Someone took the name between the plan and now: never replace it.
            if (!plan.keepBoth) throw;
            target = firstFreeNumberedName(target, OutputKind::File);
        }
    }
    produced_.insert(normalised(target).string());
    result_.outputs.push_back(target);
    return target;
}

std::filesystem::path BatchContext::commitOutput(FileOutput& output, const OutputPlan& plan) {
    const auto queued = std::find_if(pending_.begin(), pending_.end(),
                                     [&](const Pending& entry) { return entry.output.get() == &output; });
    if (queued == pending_.end()) return linkIntoPlace(output, plan);

    queued->plan = plan;
    queued->finished = true;
    produced_.insert(normalised(plan.target).string());
    pendingBytes_ += output.stream().size();
    if (pending_.size() >= GroupFiles || pendingBytes_ >= GroupBytes) commitPending();
    return plan.target;
}

void BatchContext::recordOutput(const std::filesystem::path& output) {
    produced_.insert(normalised(output).string());
    result_.outputs.push_back(output);
}

void BatchContext::note(std::string line) {
    std::lock_guard lock(notesMutex_);
    if (result_.notes.size() < BatchResult::MaxNotes) {
        result_.notes.push_back(std::move(line));
    } else {
        ++notesLeftOut_;
    }
}

void BatchContext::dropUnfinished() noexcept {
    std::erase_if(pending_, [](const Pending& entry) { return !entry.finished; });
}

void BatchContext::commitPending() {
    dropUnfinished();
    if (pending_.empty()) return;
    std::vector<Pending> group = std::move(pending_);
    pending_.clear();
    pendingBytes_ = 0;

    // Data first: one file is fsynced; a group is written out and then synced
    // with one syncfs per file system, which commits the journal once
    // instead of once per file.
    if (group.size() == 1) {
        group.front().output->stream().sync();
    } else {
        // Every output is written out before any sync: a sync issued
        // between two flushes would not cover the later ones.
        std::vector<int> toSync;  // one descriptor per file system
        std::vector<dev_t> devices;
        std::vector<std::filesystem::path> looked;  // folders whose device is known
        for (Pending& entry : group) {
            FileStream& stream = entry.output->stream();
            stream.flush();
            // Outputs in one folder share its file system: one look per folder.
            std::filesystem::path folder = entry.plan.target.parent_path();
            if (std::find(looked.begin(), looked.end(), folder) != looked.end()) continue;
            looked.push_back(std::move(folder));
            struct stat info {};
            if (::fstat(stream.fd(), &info) != 0) throw EWriteError(errno);
            if (std::find(devices.begin(), devices.end(), info.st_dev) != devices.end()) continue;
            devices.push_back(info.st_dev);
            toSync.push_back(stream.fd());
        }
        for (const int fd : toSync)
            if (::syncfs(fd) != 0) throw EWriteError(errno);
    }
    // Then the names, and each folder's entries once.
    std::vector<std::filesystem::path> folders;
    for (Pending& entry : group) {
        const std::filesystem::path target = linkIntoPlace(*entry.output, entry.plan);
        std::filesystem::path folder = target.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    }
    for (const std::filesystem::path& folder : folders)
        syncFolder(folder);
}

void BatchContext::passwordError(const std::filesystem::path& file) {
    const std::string message = messages::batchPasswordError(file.string());
    if (job_.callbacks.onPasswordError) job_.callbacks.onPasswordError(message);
    throw EBatchPasswordError(message);
}

BatchResult BatchRunner::run(const BatchJob& job) {
    BatchContext context(job);
    ProgressState& progress = *job.progress;
    BatchResult& result = context.result();
    const auto endBatch = [&](BatchResult::Outcome outcome, const std::filesystem::path& file, std::string message) {
        result.outcome = outcome;
        result.failedFile = file;
        result.message = std::move(message);
        progress.State.store(ProgressState::Failed);
    };
    const auto runOne = [&](const std::filesystem::path& file, const auto& work) {
        try {
            work();
            return;
        } catch (const EAESExitError&) {
            endBatch(BatchResult::Outcome::Cancelled, file, std::string());
        } catch (const EBatchPasswordError& e) {
            endBatch(BatchResult::Outcome::WrongPassword, file, e.what());
        } catch (const std::exception& e) {
            endBatch(BatchResult::Outcome::Failed, file, e.what());
        } catch (...) {
            endBatch(BatchResult::Outcome::Failed, file, "Unknown error");
        }
        // The failed file's own output goes; finished ones wait for their group.
        context.dropUnfinished();
    };
    for (const std::filesystem::path& file : job.WorkList) {
        progress.setCurrentFile(file.string());
        context.currentSource_ = file;
        runOne(file, [&] {
            // A cancel pressed between two files stops before the next begins.
            if (progress.cancelRequested()) throw EAESExitError();
            progress.resetTree();
            job.worker(file, context);
            progress.State.store(ProgressState::FileDone);
        });
        if (result.outcome != BatchResult::Outcome::Finished) break;
    }
    if (context.notesLeftOut_ > 0) {
        result.notes.push_back("... and " + std::to_string(context.notesLeftOut_) + " more such items");
    }
    // Files finished before a failure or a cancel stay, as they always have.
    if (result.outcome == BatchResult::Outcome::Finished) {
        runOne(context.currentSource_, [&] { context.commitPending(); });
    } else {
        try {
            context.commitPending();
        } catch (const std::exception&) {
            // The batch has already ended for its own reason, the one reported.
        }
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
