/*
 * Runs a batch of file work on the shared runner's worker thread and brings its questions and its
 * end back to the window's thread. The start methods build a job, and startJob adds the settings
 * and callbacks and hands it over. A question blocks the worker until the window's thread has
 * served it. When the worker ends, a queued call emits finished(), and collect() then turns the
 * runner's result into an Outcome. Crush runs also report through a log or counter that the
 * session shares with the worker.
 */
#include "app/main/BatchSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>
#include <utility>

#include "app/common/FilePaths.h"
#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/io/ProgressState.h"
#include "crusher/CrushFolder.h"
#include "crusher/CrushRun.h"

#include <algorithm>
#include <cstdint>

namespace kelvora::app {

namespace {

// The runner is global, so busy() is also true while another session's batch runs.
locked::BatchRunner& runner() {
    return locked::BatchRunner::global();
}

QString fromPath(const std::filesystem::path& path) {
    return pathFromNative(path);
}

QString failureText(BatchSession::Kind kind, const locked::BatchResult& result) {
    const QString file = displayPath(fromPath(result.failedFile));
    QString reason = result.message.empty() ? QCoreApplication::translate("BatchSession", "unknown error")
                                            : displayPath(pathFromBytes(result.message));
    switch (kind) {
        case BatchSession::Kind::Lock:
            return QCoreApplication::translate("BatchSession", "Could not lock \"%1\":\n%2").arg(file, reason);
        case BatchSession::Kind::Unlock:
            return QCoreApplication::translate("BatchSession", "Could not unlock \"%1\":\n%2").arg(file, reason);
        case BatchSession::Kind::SelfUnlock:
            return QCoreApplication::translate("BatchSession", "Could not make a self-unlocking program of \"%1\":\n%2")
                .arg(file, reason);
        // Both crush kinds return the bare reason; a prefix would name the file twice.
        case BatchSession::Kind::Crush:
        case BatchSession::Kind::CrushFolders:
            break;  // the stream layer's message names the file already
    }
    return reason;
}

locked::ConflictDecision toDecision(ConflictChoice choice) {
    switch (choice) {
        case ConflictChoice::Overwrite:
            return locked::ConflictDecision::Overwrite;
        case ConflictChoice::KeepBoth:
            return locked::ConflictDecision::KeepBoth;
        // Skip is also the fallback after the switch, since it replaces no existing file.
        case ConflictChoice::Skip:
            break;
    }
    return locked::ConflictDecision::Skip;
}

// How much of a file's three passes were written when its crush ended.
int percentWritten(const crusher::CrushOutcome& outcome, const ProgressState& progress) {
    const std::int64_t total = progress.BytesTotal.load();
    // A crush that was not cancelled counts as 100, and so does one with no known total. A
    // cancelled one with 1000 of 3000 bytes done gives 1000 * 100 / 3000 = 33.
    if (!outcome.cancelled || total <= 0) return 100;
    const std::int64_t done = progress.BytesDone.load();
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

}  // namespace

// Written by the worker, read once the runner has ended it.
struct BatchSession::CrushLog {
    // Guards files, which the worker appends to and collect() copies.
    std::mutex mutex;
    QList<CrushedFile> files;
};

namespace {

// One file of a crush run. The desktop's Cancel cuts short only the file in
// work (the crusher still deletes it); the flag is cleared again so that the
// runner goes on with the next file, unless the whole run is to stop.
locked::FileWorker crushWorker(std::shared_ptr<std::atomic<bool>> stopRun,
                               std::shared_ptr<BatchSession::CrushLog> log) {
    return [stopRun = std::move(stopRun), log = std::move(log)](const std::filesystem::path& file,
                                                                locked::BatchContext& context) {
        ProgressState& progress = context.progress();
        const crusher::CrushOutcome outcome = crusher::CrushRun({file}, progress, {}, crusher::OnCancel::NextFile,
                                                                // other hard links were asked about
                                                                crusher::OtherLinks::Crush);
        // Thrown before the log entry is made, so a failed file is never in the log; collect()
        // relies on that when it counts the files not reached.
        if (outcome.failure) std::rethrow_exception(outcome.failure->error);
        {
            std::lock_guard lock(log->mutex);
            log->files.append({fromPath(file), percentWritten(outcome, progress)});
        }
        // Raises the cancel again when the whole run is to stop, so that the runner sees it after
        // this file.
        if (stopRun->load()) {
            progress.requestCancel();
        } else {
            progress.CancelFlag.store(ProgressState::Go);
        }
    };
}

// One folder of a crush run, crushed whole; a cancel ends the run.
locked::FileWorker crushFolderWorker(std::shared_ptr<std::atomic<int>> crushed) {
    return [crushed = std::move(crushed)](const std::filesystem::path& folder, locked::BatchContext& context) {
        ProgressState& progress = context.progress();
        const crusher::FolderContents contents = crusher::contentsOf(folder);
        const crusher::CrushOutcome outcome =
            crusher::CrushFolder(folder, contents, progress, {}, crusher::OtherLinks::Crush);
        // Added before the failure and cancel checks, so what was crushed in a folder left half
        // done still counts.
        crushed->fetch_add(static_cast<int>(outcome.crushed));
        if (outcome.failure) std::rethrow_exception(outcome.failure->error);
        // CrushFolder reports a cancel by returning; a plain return from here would look to the
        // runner like a finished folder.
        if (outcome.cancelled) throw EAESExitError();
    };
}

}  // namespace

BatchSession::BatchSession(QWidget* owner) : QObject(owner), owner_(owner) {}

// The job's callbacks use this object, so the worker must have ended before it is destroyed.
BatchSession::~BatchSession() {
    cancelAndWait();
}

bool BatchSession::busy() const {
    return runner().busy();
}

bool BatchSession::start(Kind kind, const QStringList& files, const QString& password, locked::FileWorker worker,
                         bool strong) {
    locked::BatchJob job;
    job.WorkList.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files)
        job.WorkList.push_back(nativePath(file));
    job.BatchPassword = password.toStdString();
    job.worker = std::move(worker);
    return startJob(kind, std::move(job), strong);
}

bool BatchSession::startCrush(const QStringList& files) {
    // Clears a stop left by an earlier stopAsking(), which would end this run after its first
    // file.
    stopRun_->store(false);
    // A new log for each run keeps the files of the last one out of collect()'s counts.
    crushLog_ = std::make_shared<CrushLog>();
    locked::BatchJob job;
    for (const QString& file : files)
        job.WorkList.push_back(nativePath(file));
    job.worker = crushWorker(stopRun_, crushLog_);
    return startJob(Kind::Crush, std::move(job));
}

bool BatchSession::startCrushFolders(const QStringList& folders) {
    foldersCrushed_->store(0);
    locked::BatchJob job;
    for (const QString& folder : folders)
        job.WorkList.push_back(nativePath(folder));
    job.worker = crushFolderWorker(foldersCrushed_);
    return startJob(Kind::CrushFolders, std::move(job));
}

bool BatchSession::startJob(Kind kind, locked::BatchJob job, bool strong) {
    // Refused before any field below changes: collect() still needs the kind and size of the
    // running batch.
    if (runner().busy()) return false;
    kind_ = kind;
    batchSize_ = static_cast<int>(job.WorkList.size());
    asking_ = true;
    // An "apply to all" answer holds for one batch only.
    choiceForAll_.reset();
    job.settings = config::SysConfig;
    if (strong) config::setEncryption(job.settings, config::EncryptionSetting::Strong);
    // Both run on the worker thread, which waits for the answer.
    job.callbacks.onConflict = [this](const locked::OutputConflict& conflict) { return answerConflict(conflict); };
    job.callbacks.onPasswordError = [this](const std::string& message) { showPasswordError(message); };
    // The worker's last step: the end reaches the window as a queued call
    // (dropped by Qt if this object is gone by then).
    QPointer<BatchSession> self(this);
    job.callbacks.onFinished = [self] {
        if (BatchSession* session = self.data())
            QMetaObject::invokeMethod(session, "workerEnded", Qt::QueuedConnection);
    };
    // collect() reads this clock, so the elapsed time includes any wait for the user's answers.
    clock_.start();
    return runner().start(std::move(job));
}

BatchSession::Outcome BatchSession::collect() {
    locked::BatchResult result = runner().collect();
    Outcome outcome;
    outcome.kind = kind_;
    outcome.result = result.outcome;
    outcome.elapsedMs = clock_.elapsed();
    for (const std::filesystem::path& output : result.outputs)
        outcome.outputs << fromPath(output);
    if (kind_ == Kind::Crush) {
        std::lock_guard lock(crushLog_->mutex);
        outcome.crushed = crushLog_->files;
        // With 5 files, 2 in the log and a failure at the third, 5 - 2 = 3, less the failed one,
        // leaves 2 not reached. A file whose crush was cancelled is in the log and counts as done.
        outcome.notReached = batchSize_ - static_cast<int>(outcome.crushed.size());
        if (result.outcome == locked::BatchResult::Outcome::Failed) --outcome.notReached;  // the file it failed at
    }
    if (kind_ == Kind::Crush) {
        outcome.done = static_cast<int>(outcome.crushed.size());
    } else if (kind_ == Kind::CrushFolders) {
        outcome.done = foldersCrushed_->load();
    } else {
        outcome.done = static_cast<int>(outcome.outputs.size());
    }
    for (const std::string& note : result.notes)
        outcome.notes << displayPath(pathFromBytes(note));
    if (result.outcome == locked::BatchResult::Outcome::Failed) outcome.failure = failureText(kind_, result);
    return outcome;
}

// From here on conflicts are answered with Skip and password errors are not shown, while a crush
// run ends after the file in work. The next start turns questions on again.
void BatchSession::stopAsking() {
    asking_ = false;
    stopRun_->store(true);
}

void BatchSession::cancelAndWait() {
    if (!runner().busy()) return;
    // Comes before the cancel request: a crush worker that finds the cancel without stopRun_ set
    // would take it for one file's cancel and clear it.
    stopAsking();
    ProgressState::global().requestCancel();
    // A question the worker asked before it saw the flag is waiting in this
    // object's queue; deliver it (it returns at once now) until the worker ends.
    const QSignalBlocker quiet(this);  // nobody is left to hear of the end
    // Delivers only this object's queued calls, so no other window gets events during the wait.
    // Without them a worker blocked in askOnUiThread would never end.
    while (!runner().waitFinished(std::chrono::milliseconds(5)))
        QCoreApplication::sendPostedEvents(this);
    runner().collect();
    // Uses up a workerEnded call still in the queue while signals are blocked; later it would
    // announce a batch already collected.
    QCoreApplication::sendPostedEvents(this);
}

void BatchSession::workerEnded() {
    emit finished();
}

// For the worker thread only: on the window's thread it would wait for a call queued to that same
// thread. It returns after the question has run, so questions may capture the caller's locals by
// reference.
void BatchSession::askOnUiThread(std::function<void()> question) {
    std::unique_lock lock(questionMutex_);
    question_ = std::move(question);
    answered_ = false;
    // Called by name, the call carries nothing but its receiver.
    QMetaObject::invokeMethod(this, "serveQuestion", Qt::QueuedConnection);
    answeredSignal_.wait(lock, [this] { return answered_; });
}

void BatchSession::serveQuestion() {
    std::function<void()> question;
    {
        std::lock_guard lock(questionMutex_);
        question = std::move(question_);
        question_ = nullptr;
    }
    // Runs with the mutex released, since a question may keep a dialog open for long.
    if (question) question();
    {
        std::lock_guard lock(questionMutex_);
        // Set even when there was no question to run, as the worker sleeps until it is true.
        answered_ = true;
    }
    answeredSignal_.notify_all();
}

locked::ConflictDecision BatchSession::answerConflict(const locked::OutputConflict& conflict) {
    if (!asking_) return locked::ConflictDecision::Skip;
    locked::ConflictDecision decision = locked::ConflictDecision::Skip;
    askOnUiThread([this, &conflict, &decision] {
        // Checked again because stopAsking() may have come while the question was queued; the
        // decision then stays Skip.
        if (!asking_) return;
        if (!choiceForAll_) {
            const ConflictAnswer answer = askConflict(owner_, fromPath(conflict.output));
            // Read and set inside questions, thus on the window's thread. After KeepBoth for all,
            // later conflicts become KeepBoth without a dialog.
            if (answer.applyToAll) choiceForAll_ = answer.choice;
            decision = toDecision(answer.choice);
            return;
        }
        decision = toDecision(*choiceForAll_);
    });
    return decision;
}

void BatchSession::showPasswordError(const std::string& message) {
    if (!asking_) return;
    const QString text = displayPath(pathFromBytes(message));
    // The worker goes on only after showInfo has returned, so text outlives its use there.
    askOnUiThread([this, &text] {
        if (asking_) showInfo(owner_, text);
    });
}

}  // namespace kelvora::app
