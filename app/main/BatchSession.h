#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/common/Dialogs.h"
#include "core/locked/Batch.h"

class QWidget;

namespace kelvora::app {

// One batch of the desktop program on the shared BatchRunner, for every long
// job (lock, unlock, self-unlock and crush): starts it on the runner's worker
// thread, answers the worker's questions (an output name that exists, a wrong
// password for a later file) with dialogs on the user-interface thread while
// the worker waits, and emits finished() through the event loop when the
// worker has ended. Progress is read from ProgressState only to paint it.
class BatchSession : public QObject {
    Q_OBJECT

public:
    enum class Kind { Lock, Unlock, SelfUnlock, Crush, CrushFolders };

    // One file of a crush run: how much of its overwriting was done before
    // it was deleted (100 unless a cancel cut it short).
    struct CrushedFile {
        QString path;
        int percent = 100;
    };

    // What a crush run's worker records, file by file.
    struct CrushLog;

    // What a batch came to, for the main window to tell.
    struct Outcome {
        Kind kind = Kind::Lock;
        locked::BatchResult::Outcome result = locked::BatchResult::Outcome::Finished;
        int done = 0;                    // files locked, unlocked, made or crushed
        QStringList outputs;             // the files written, in order
        std::optional<QString> failure;  // what the user must be told
        qint64 elapsedMs = 0;
        QStringList notes;  // items of folders left out or changed, one line each
        // A crush run: the files crushed, in order, and how many of the
        // batch were never reached (the run was stopped or failed).
        QList<CrushedFile> crushed;
        int notReached = 0;
    };

    // `owner` owns the dialogs; it must outlive every batch it starts.
    explicit BatchSession(QWidget* owner);
    ~BatchSession() override;

    // The runner is busy from start() until collect().
    bool busy() const;

    // Starts a batch over `files` with the settings as they are now (with
    // Encryption 2 when `strong`). False when the runner is busy.
    bool start(Kind kind, const QStringList& files, const QString& password, locked::FileWorker worker,
               bool strong = false);
    // Starts a crush run over `files`. Cancel cuts short only the file in
    // work; stopRun() ends the run after it.
    bool startCrush(const QStringList& files);
    // Crushes each folder with everything in it (other hard links agreed
    // to). Cancel ends the run after the file in work.
    bool startCrushFolders(const QStringList& folders);

    // Makes the runner idle and returns the outcome. Call it once finished()
    // has been emitted.
    Outcome collect();

    // From now on the worker's questions are answered without asking (Skip;
    // a password error is not shown), and a crush run stops after the file in
    // work: the window is going away.
    void stopAsking();

    // Cancels a running batch and waits for its worker to end, serving only
    // its pending questions meanwhile. Used when the window is destroyed
    // mid-batch.
    void cancelAndWait();

signals:
    // The worker has ended; delivered on the user-interface thread.
    void finished();

private:
    // Run on the user-interface thread through the event loop, called by name.
    Q_INVOKABLE void serveQuestion();
    Q_INVOKABLE void workerEnded();

    bool startJob(Kind kind, locked::BatchJob job, bool strong = false);
    // Runs `question` on the user-interface thread and waits until it has
    // run. Called on the worker thread.
    void askOnUiThread(std::function<void()> question);
    locked::ConflictDecision answerConflict(const locked::OutputConflict& conflict);
    void showPasswordError(const std::string& message);

    QWidget* owner_;
    Kind kind_ = Kind::Lock;
    std::atomic<bool> asking_{true};
    std::optional<ConflictChoice> choiceForAll_;
    std::shared_ptr<std::atomic<bool>> stopRun_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<CrushLog> crushLog_;
    // Files a folder crush run has crushed so far.
    std::shared_ptr<std::atomic<int>> foldersCrushed_ = std::make_shared<std::atomic<int>>(0);
    int batchSize_ = 0;
    QElapsedTimer clock_;
    // The worker's question and its answer pass under this lock of ours, not
    // inside the call Qt carries to the other thread, so that every access
    // on either side is ordered by a lock the thread checker sees.
    std::mutex questionMutex_;
    std::condition_variable answeredSignal_;
    std::function<void()> question_;
    bool answered_ = false;
};

}  // namespace kelvora::app
