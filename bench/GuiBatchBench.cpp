// Drives the real main window headlessly through one batch, as a user would:
// the folder listed, every file selected, "Lock File" clicked, the password
// typed twice and OK pressed; the time runs from the click until the window
// has handled the end of the batch. With "cancel", Cancel is pressed after
// the given delay and the time from the press to the end is printed too.
//
// Usage: kelvora_gui_bench lock FOLDER PASSWORD
//        kelvora_gui_bench cancel FOLDER PASSWORD DELAY_MS
// Prints "seconds=S" (and "cancel_seconds=C").

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>
#include <functional>

#include "app/common/PasswordDialog.h"
#include "app/main/BatchSession.h"
#include "app/main/FileBrowser.h"
#include "app/main/TfrmMain.h"
#include "app/process/TfrmProcess.h"
#include "tests/support/Widgets.h"

using kelvora::testing::child;

namespace {

// Runs the event loop until `done` holds, checking every millisecond.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > timeoutMs) loop.quit();
    });
    check.start(1);
    loop.exec();
    return done();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 4 || (args[1] == QStringLiteral("cancel") && args.size() < 5)) {
        std::fprintf(stderr, "usage: %s lock|cancel FOLDER PASSWORD [DELAY_MS]\n", argv[0]);
        return 2;
    }
    const bool cancel = args[1] == QStringLiteral("cancel");
    const QString folder = QDir(args[2]).absolutePath();
    const QString password = args[3];
    const int expected = static_cast<int>(QDir(folder).entryList(QDir::Files).size());

    kelvora::app::TfrmMain window;
    window.show();
    window.browser()->showFolder(folder);
    if (!waitFor([&] { return window.browser()->listedPaths().size() == expected; }, 120000)) {
        std::fprintf(stderr, "the folder was not listed in time\n");
        return 1;
    }
    child<QTreeView>(window, "lv1")->selectAll();

    // The password box, answered the moment it is up.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<kelvora::app::PasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        child<QLineEdit>(dialog, "edtPassword")->setText(password);
        child<QLineEdit>(dialog, "edtConfirm")->setText(password);
        child<QPushButton>(dialog, "btnOk")->click();
        answer.stop();
    });
    answer.start(1);

    bool ended = false;
    auto* session = window.findChild<kelvora::app::BatchSession*>();
    QObject::connect(session, &kelvora::app::BatchSession::finished, [&] { ended = true; });

    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, child<QToolButton>(window, "btnLockFile"), &QToolButton::click);
    qint64 cancelledAt = -1;
    if (cancel) {
        QTimer::singleShot(args[4].toInt(), [&] {
            if (auto* process = window.processWindow()) {
                cancelledAt = clock.elapsed();
                child<QPushButton>(process, "btnCancel")->click();
            }
        });
    }
    if (!waitFor([&] { return ended && !window.isBusy(); }, 3600000)) {
        std::fprintf(stderr, "the batch did not end in time\n");
        return 1;
    }
    const qint64 total = clock.elapsed();
    std::printf("seconds=%.3f\n", static_cast<double>(total) / 1000.0);
    if (cancel) {
        if (cancelledAt < 0) {
            std::fprintf(stderr, "the batch ended before Cancel was pressed\n");
            return 1;
        }
        std::printf("cancel_seconds=%.3f\n", static_cast<double>(total - cancelledAt) / 1000.0);
    }
    std::printf("summary=%s\n", qPrintable(window.lastSummary()));
    return 0;
}
