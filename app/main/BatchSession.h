#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/Dialogs.h"
#include "core/locked/Batch.h"

class QWidget;

namespace kelvora::app {

// One batch of the desktop program on the shared BatchRunner: starts it, and
// answers the worker's questions (an output name that exists, a wrong
// password for a later file) with dialogs on the user-interface thread while
// the worker waits. The main window polls finished() and then collects.
class BatchSession : public QObject {
    Q_OBJECT

public:
    enum class Kind { Lock, Unlock, SelfUnlock };

    // `owner` owns the dialogs; it must outlive every batch it starts.
    explicit BatchSession(QWidget* owner);

    // The runner is busy from start() until collect().
    bool busy() const;
    bool finished() const;

    // Starts a batch over `files` with the settings as they are now. False
    // when the runner is busy.
    bool start(Kind kind, const QStringList& files, const QString& password, locked::FileWorker worker);

    // Waits for the worker to end (it has, once finished() is true) and makes
    // the runner idle. Returns what the user must be told: the failed file
    // and why, or nothing for a batch that finished, was cancelled, or ended
    // at a wrong password that the worker already reported.
    std::optional<QString> collect();

    // From now on the worker's questions are answered without asking (Skip;
    // a password error is not shown): the window is going away.
    void stopAsking() { asking_ = false; }

    // Cancels a running batch and waits for its worker to end, answering its
    // questions meanwhile. Used when the window is destroyed mid-batch.
    void cancelAndWait();

private:
    locked::ConflictDecision answerConflict(const locked::OutputConflict& conflict);
    void showPasswordError(const std::string& message);

    QWidget* owner_;
    Kind kind_ = Kind::Lock;
    bool asking_ = true;
    std::optional<ConflictChoice> choiceForAll_;
};

}  // namespace kelvora::app
