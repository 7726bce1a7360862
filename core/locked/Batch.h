#pragma once

// The batch runner shared by every front end: one worker thread at a time
// works through a list of files; the user-interface side polls ProgressState
// and finished(), and answers questions through callbacks.
//
//   auto& runner = BatchRunner::global();
//   if (runner.busy()) return;                     // one batch at a time
//   ProgressState::global().reset();
//   BatchJob job;
//   job.WorkList = paths;                          // full paths, in order
//   job.BatchPassword = password;                  // 1 to 16 bytes
//   job.settings = config::SysConfig;              // the copy this batch uses
//   job.worker = LockWorker;                       // or UnlockWorker, or your own
//   job.callbacks.onConflict = ...;                // see OutputConflict
//   job.callbacks.onPasswordError = ...;           // "Password Error! [path]"
//   runner.start(std::move(job));
//   ... poll ProgressState; when runner.finished(): BatchResult r = runner.collect();
//
// Callbacks run on the worker thread; the worker waits until they return (the
// desktop program blocks it while its message box is up, the CLI answers
// from its flags at once).
//
// A per-file worker (LockWorker, UnlockWorker, the self-unlock builder's
// SelfUnlockWorker) is a plain function. For each path of WorkList the runner
// sets CurrentFile, calls the worker, and sets State 9 when it returns. An
// exception ends the batch: EAESExitError as Cancelled, EBatchPasswordError
// as WrongPassword, anything else as Failed with the path and the message;
// State is then -1. Files finished before stay.

#include "core/config/SysConfig.h"
#include "core/io/FileOutput.h"
#include "core/io/ProgressState.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kelvora::strong {
class BatchKey;
}

namespace kelvora::locked {

// The output name of a file is taken already.
struct OutputConflict {
    std::filesystem::path source;  // the file being worked on
    std::filesystem::path output;  // the name its output would get
    // True when an earlier file of this batch produced that output. Overwrite
    // is then taken as KeepBoth: two files of one batch never share a name.
    bool producedByThisBatch = false;
};

enum class ConflictDecision {
    Overwrite,  // replace the existing file
    KeepBoth,   // write "name (2).ext", "name (3).ext", ... (first free one)
    Skip        // leave this file out; the batch goes on
};

// What an output is, for the "name (2)" form a kept-both output takes: a
// file's number goes before its extension, a folder's after its whole name.
enum class OutputKind { File, Folder };

struct BatchCallbacks {
    // Not set: Skip. Never replaces a file silently.
    std::function<ConflictDecision(const OutputConflict&)> onConflict;
    // Receives "Password Error! [" + path + "]"; the batch ends after it returns.
    std::function<void(const std::string& message)> onPasswordError;
    // Runs on the worker thread as its last step, once finished() is true: a
    // front end posts its "batch ended" event from here instead of polling.
    std::function<void()> onFinished;
};

struct BatchResult {
    enum class Outcome { Finished, Cancelled, Failed, WrongPassword };
    Outcome outcome = Outcome::Finished;
    std::filesystem::path failedFile;            // Failed, WrongPassword: the file the batch ended at
    std::string message;                         // Failed: the error's message; WrongPassword: the message shown
    std::vector<std::filesystem::path> outputs;  // the files written, in order
    std::vector<std::filesystem::path> skipped;  // sources left out by a Skip decision
    // Items of a folder left out or changed on their way, one line each
    // ("path: why"); the first MaxNotes, then how many more there were.
    std::vector<std::string> notes;
    static constexpr std::size_t MaxNotes = 1000;
};

class BatchContext;
using FileWorker = std::function<void(const std::filesystem::path& file, BatchContext& context)>;

struct BatchJob {
    std::vector<std::filesystem::path> WorkList;
    std::string BatchPassword;
    config::TSysConfigRec settings = config::SysConfig;
    FileWorker worker;
    BatchCallbacks callbacks;
    ProgressState* progress = &ProgressState::global();
};

// Where an output goes, once conflicts are settled.
struct OutputPlan {
    std::filesystem::path target;
    FileOutput::Replace replace = FileOutput::Replace::No;
    bool keepBoth = false;  // on a name taken meanwhile, try the next "name (n).ext"
};

// What a per-file worker sees of its batch.
class BatchContext {
public:
    explicit BatchContext(const BatchJob& job);
    ~BatchContext();
    BatchContext(const BatchContext&) = delete;
    BatchContext& operator=(const BatchContext&) = delete;

    const std::vector<std::filesystem::path>& WorkList() const noexcept { return job_.WorkList; }
    const std::string& BatchPassword() const noexcept { return job_.BatchPassword; }
    const config::TSysConfigRec& settings() const noexcept { return job_.settings; }
    ProgressState& progress() const noexcept { return *job_.progress; }
    // The password key every Kelvora 2 output of this batch is written
    // under: one key derivation for the whole batch.
    strong::BatchKey& strongKey() noexcept { return *strongKey_; }

    // Settles where the output of `source` goes when its name would be
    // `desired`. Raises EOutputIsSource when desired is the source itself
    // (the file being read is never written over). Asks onConflict when
    // desired exists or an earlier file of this batch produced it. Returns
    // nullopt for Skip (recorded in the result's skipped list).
    std::optional<OutputPlan> planOutput(const std::filesystem::path& source, const std::filesystem::path& desired,
                                         OutputKind kind = OutputKind::File);
    // A new output for a plan, owned by the batch: its commitOutput() joins
    // a group whose files are made durable together (one sync for the
    // group, then each linked into place, then each folder synced once), so
    // that a batch of many small files does not pay two syncs per file. No
    // output appears under its name before its data is on disk.
    // `expectedBytes` sizes its buffer; `permissions` as in
    // FileOutput::Options. Raises EFCreateError.
    FileOutput& createOutput(const OutputPlan& plan, std::int64_t expectedBytes, mode_t permissions = 0666);
    // Renames the finished output into place as planned and records it;
    // with keepBoth, a name taken meanwhile moves on to the next number.
    // Returns the final path. An output from createOutput() is only queued:
    // it is committed with its group, at the latest when the batch ends, and
    // the path returned is the planned one (a "name (n)" retry at commit
    // time shows in the result's outputs).
    std::filesystem::path commitOutput(FileOutput& output, const OutputPlan& plan);
    // Records an output that was given its name outside FileOutput (a
    // restored folder), so that later files of the batch do not take it.
    void recordOutput(const std::filesystem::path& output);
    // The next "name (n)" of `path` that is free on disk and in this batch.
    std::filesystem::path firstFreeNumberedName(const std::filesystem::path& path, OutputKind kind) const;
    // A line for the result's notes.
    void note(std::string line);

    // Commits the queued group now. Called by the runner after every
    // worker's run; a front end never needs it.
    void commitPending();

    // Shows "Password Error! [" + file + "]" through onPasswordError, waits
    // for it, then ends the batch (raises EBatchPasswordError).
    [[noreturn]] void passwordError(const std::filesystem::path& file);

    // Filled by the runner.
    BatchResult& result() noexcept { return result_; }

private:
    friend class BatchRunner;

    struct Pending {
        std::unique_ptr<FileOutput> output;
        OutputPlan plan;
        std::filesystem::path source;
        bool finished = false;  // handed to commitOutput()
    };

    bool takenByThisBatch(const std::filesystem::path& path) const;
    std::filesystem::path linkIntoPlace(FileOutput& output, const OutputPlan& plan);
    void dropUnfinished() noexcept;

    const BatchJob& job_;
    BatchResult result_;
    // Every output of this batch so far, committed or queued, as absolute
    // normal paths: a name lookup costs the same at the 2000th file as at the first.
    std::unordered_set<std::string> produced_;
    std::vector<Pending> pending_;
    std::int64_t pendingBytes_ = 0;
    std::filesystem::path currentSource_;  // set by the runner for each file
    std::unique_ptr<strong::BatchKey> strongKey_;
    std::size_t notesLeftOut_ = 0;
    std::mutex notesMutex_;  // notes may come from a folder's archive writer thread
};

class BatchRunner {
public:
    BatchRunner() = default;
    ~BatchRunner();  // a batch still running is cancelled and waited for
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // The process's runner: the one batch of the program.
    static BatchRunner& global();

    // True from start() until collect(): the program is busy.
    bool busy() const;
    // Starts the job on a new worker thread and resets its ProgressState.
    // Returns false, doing nothing, while a batch is busy.
    bool start(BatchJob job);
    // Asks without waiting whether the worker thread has ended.
    bool finished() const noexcept { return finished_.load(std::memory_order_acquire); }
    // Waits at most `timeout` for the worker thread to end; returns finished().
    // Lets a front end that polls ProgressState wake the moment the batch ends.
    bool waitFinished(std::chrono::milliseconds timeout) const;
    // Waits for the worker to end, makes the runner idle and returns the
    // batch's outcome. Only call it while busy().
    BatchResult collect();

    // Runs a job on the calling thread (used by the worker thread; handy in
    // tests and scripts).
    static BatchResult run(const BatchJob& job);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<BatchJob> job_;
    std::thread WorkerThread;
    std::atomic<bool> finished_{false};
    mutable std::mutex finishedMutex_;
    mutable std::condition_variable finishedSignal_;
    BatchResult result_;
};

}  // namespace kelvora::locked
