#include "app/main/BatchSession.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <utility>

#include "core/crypto/ProgressState.h"

namespace kelvora::app {

namespace {

locked::BatchRunner& runner() {
    return locked::BatchRunner::global();
}

QString fromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QString failureText(BatchSession::Kind kind, const locked::BatchResult& result) {
    const QString file = fromPath(result.failedFile);
    const QString reason =
        result.message.empty() ? QStringLiteral("unknown error") : QString::fromStdString(result.message);
    switch (kind) {
        case BatchSession::Kind::Lock:
            return QStringLiteral("Could not lock \"%1\":\n%2").arg(file, reason);
        case BatchSession::Kind::Unlock:
            return QStringLiteral("Could not unlock \"%1\":\n%2").arg(file, reason);
        case BatchSession::Kind::SelfUnlock:
            return QStringLiteral("Could not make a self-unlocking program of \"%1\":\n%2").arg(file, reason);
    }
    return reason;
}

locked::ConflictDecision toDecision(ConflictChoice choice) {
    switch (choice) {
        case ConflictChoice::Overwrite:
            return locked::ConflictDecision::Overwrite;
        case ConflictChoice::KeepBoth:
            return locked::ConflictDecision::KeepBoth;
        case ConflictChoice::Skip:
            break;
    }
    return locked::ConflictDecision::Skip;
}

}  // namespace

BatchSession::BatchSession(QWidget* owner) : QObject(owner), owner_(owner) {}

bool BatchSession::busy() const {
    return runner().busy();
}

bool BatchSession::finished() const {
    return runner().finished();
}

bool BatchSession::start(Kind kind, const QStringList& files, const QString& password, locked::FileWorker worker) {
    kind_ = kind;
    asking_ = true;
    choiceForAll_.reset();

    locked::BatchJob job;
    for (const QString& file : files)
        job.WorkList.emplace_back(file.toStdString());
    job.BatchPassword = password.toStdString();
    job.settings = config::SysConfig;
    job.worker = std::move(worker);
    // Both run on the worker thread, which waits for the answer.
    job.callbacks.onConflict = [this](const locked::OutputConflict& conflict) { return answerConflict(conflict); };
    job.callbacks.onPasswordError = [this](const std::string& message) { showPasswordError(message); };
    return runner().start(std::move(job));
}

std::optional<QString> BatchSession::collect() {
    const locked::BatchResult result = runner().collect();
    if (result.outcome != locked::BatchResult::Outcome::Failed) return std::nullopt;
    return failureText(kind_, result);
}

void BatchSession::cancelAndWait() {
    if (!runner().busy()) return;
    stopAsking();
    crypto::ProgressState::global().requestCancel();
    // The worker may be waiting for this thread to answer a question: keep
    // serving events until it has ended.
    while (!runner().finished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    runner().collect();
}

locked::ConflictDecision BatchSession::answerConflict(const locked::OutputConflict& conflict) {
    locked::ConflictDecision decision = locked::ConflictDecision::Skip;
    QMetaObject::invokeMethod(
        this,
        [this, &conflict, &decision] {
            if (!asking_) return;
            if (!choiceForAll_) {
                const ConflictAnswer answer = askConflict(owner_, fromPath(conflict.output));
                if (answer.applyToAll) choiceForAll_ = answer.choice;
                decision = toDecision(answer.choice);
                return;
            }
            decision = toDecision(*choiceForAll_);
        },
        Qt::BlockingQueuedConnection);
    return decision;
}

void BatchSession::showPasswordError(const std::string& message) {
    const QString text = QString::fromStdString(message);
    QMetaObject::invokeMethod(
        this,
        [this, &text] {
            if (asking_) showInfo(owner_, text);
        },
        Qt::BlockingQueuedConnection);
}

}  // namespace kelvora::app
