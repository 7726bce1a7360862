#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <thread>

namespace kelvora::app {

// A password check that can take a while (a Kelvora 2 file derives its key,
// about a second) runs on a thread of its own, so that the window goes on
// painting and its Cancel answers at once. Whoever waits for the result
// connects to finished(); whoever gives up calls abandon(), and the result,
// when it comes, goes to the `dropped` hook instead. The object deletes
// itself once its thread has ended; its parent's destruction waits for the
// thread.
class PasswordCheck : public QObject {
    Q_OBJECT

public:
    struct Result {
        enum class Kind { Accepted, WrongPassword, Stop };
        Kind kind = Kind::Stop;
        QString message;     // WrongPassword, Stop: what the user is told
        bool error = false;  // Stop: a failure (warning) rather than a refusal
    };
    using Function = std::function<Result()>;
    using Dropped = std::function<void(const Result&)>;

    // Runs `check` on a new thread. `parent` (not null) must be a long-lived
    // object of the user-interface thread.
    static PasswordCheck* start(QObject* parent, Function check, Dropped dropped = {});
    ~PasswordCheck() override;

    // Nobody waits for the result any more.
    void abandon();

signals:
    // On the user-interface thread, unless abandoned.
    void finished(const kelvora::app::PasswordCheck::Result& result);

private:
    PasswordCheck(QObject* parent, Dropped dropped);
    Q_INVOKABLE void threadEnded();

    Dropped dropped_;
    Result result_;  // written by the thread, read after joining it
    bool abandoned_ = false;
    std::thread thread_;
};

}  // namespace kelvora::app
