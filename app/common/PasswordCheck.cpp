#include "app/common/PasswordCheck.h"

#include <QMetaObject>

namespace kelvora::app {

PasswordCheck* PasswordCheck::start(QObject* parent, Function check, Dropped dropped) {
    auto* self = new PasswordCheck(parent, std::move(dropped));
    self->thread_ = std::thread([self, check = std::move(check)] {
        self->result_ = check();
        // Carries nothing; joining the thread hands the result over. The
        // object is alive: it is deleted only after this thread has ended.
        QMetaObject::invokeMethod(self, "threadEnded", Qt::QueuedConnection);
    });
    return self;
}

PasswordCheck::PasswordCheck(QObject* parent, Dropped dropped) : QObject(parent), dropped_(std::move(dropped)) {}

PasswordCheck::~PasswordCheck() {
    if (thread_.joinable()) thread_.join();
}

void PasswordCheck::abandon() {
    abandoned_ = true;
}

void PasswordCheck::threadEnded() {
    thread_.join();
    if (abandoned_) {
        if (dropped_) dropped_(result_);
    } else {
        emit finished(result_);
    }
    deleteLater();
}

}  // namespace kelvora::app
