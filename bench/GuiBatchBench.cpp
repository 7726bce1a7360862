// Drives the real main window headlessly, as a user would, and times it.
//
//   lock FOLDER PASSWORD         the folder listed, every file selected and
//                                scrolled half way, "Lock File" clicked, the
//                                password typed twice and OK pressed; the time
//                                runs from the click until the window has
//                                handled the end of the batch and the list
//                                shows the new files selected
//   cancel FOLDER PASSWORD MS    the same, with Cancel pressed after MS
//   folder FOLDER                the window lists FOLDER
//   folder-reference FOLDER      Qt's own file view (QFileSystemModel in a
//                                QTreeView) lists FOLDER: the reference
//   unlock FILE PASSWORD         FILE selected, "Unlock" clicked, the password
//                                typed; the time runs from OK until the batch
//                                has started (the check of the password)
//
// Besides the times, each run prints how long the window's event loop was
// kept from answering at most ("stall_ms"): a timer that should fire every
// 2 ms measures the longest gap between two of its firings.
//
// Prints "key=value" lines: seconds=, stall_ms=, and per mode end_stall_ms=,
// selected=, top_kept=, cancel_seconds=, summary=.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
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

// How long the window is watched after it has done what was asked.
constexpr int SettleMs = 1500;

// The longest time the event loop went without serving a 2 ms timer.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    // Milliseconds, the timer's own 2 ms included.
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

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

int entriesOf(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

void printTimes(qint64 elapsedMs, const StallProbe& probe) {
    std::printf("seconds=%.3f\n", static_cast<double>(elapsedMs) / 1000.0);
    std::printf("stall_ms=%.1f\n", probe.longestMs());
}

// Answers the password box the moment it is up, once.
void answerPasswordBox(QTimer& answer, const QString& password, QElapsedTimer* pressed = nullptr) {
    QObject::connect(&answer, &QTimer::timeout, [&answer, password, pressed] {
        auto* dialog = qobject_cast<kelvora::app::PasswordDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        child<QLineEdit>(dialog, "edtPassword")->setText(password);
        child<QLineEdit>(dialog, "edtConfirm")->setText(password);
        if (pressed) pressed->start();
        child<QPushButton>(dialog, "btnOk")->click();
        answer.stop();
    });
    answer.start(1);
}

int listFolder(const QString& folder) {
    const int expected = entriesOf(folder);
    kelvora::app::TfrmMain window;
    window.show();
    waitFor([&] { return !window.browser()->listLoading(); }, 60000);
    StallProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    window.browser()->showFolder(folder);
    // Cheap checks only while the probe runs: the list is compared once it is there.
    const bool listed = waitFor([&] { return !window.browser()->listLoading(); }, 120000);
    const qint64 elapsed = clock.elapsed();
    // What the window does after the list shows counts as well.
    waitFor([] { return false; }, SettleMs);
    if (!listed || window.browser()->listedPaths().size() != expected) {
        std::fprintf(stderr, "the folder was not listed in time\n");
        return 1;
    }
    printTimes(elapsed, probe);
    return 0;
}

int listFolderWithQt(const QString& folder) {
    const int expected = entriesOf(folder);
    QFileSystemModel model;
    QTreeView view;
    view.setModel(&model);
    view.setSortingEnabled(true);
    view.sortByColumn(0, Qt::AscendingOrder);
    view.setUniformRowHeights(true);
    view.resize(800, 500);
    view.show();
    StallProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    view.setRootIndex(model.setRootPath(folder));
    if (!waitFor([&] { return model.rowCount(view.rootIndex()) == expected; }, 120000)) {
        std::fprintf(stderr, "the folder was not listed in time\n");
        return 1;
    }
    const qint64 elapsed = clock.elapsed();
    waitFor([] { return false; }, SettleMs);
    printTimes(elapsed, probe);
    return 0;
}

// The top row's path, to tell whether the list kept its scroll position.
QString topEntry(kelvora::app::TfrmMain& window) {
    auto* list = child<QTreeView>(window, "lv1");
    const QModelIndex index = list->indexAt(QPoint(1, 1));
    return window.browser()->listedPaths().value(index.row());
}

int lockFolder(const QString& folder, const QString& password, int cancelAfterMs) {
    const bool cancel = cancelAfterMs >= 0;
    const int expected = entriesOf(folder);
    kelvora::app::TfrmMain window;
    window.show();
    window.browser()->showFolder(folder);
    if (!waitFor([&] { return window.browser()->listedPaths().size() == expected; }, 120000)) {
        std::fprintf(stderr, "the folder was not listed in time\n");
        return 1;
    }
    auto* list = child<QTreeView>(window, "lv1");
    list->selectAll();
    list->scrollTo(list->model()->index(expected / 2, 0), QAbstractItemView::PositionAtTop);
    const QString top = topEntry(window);

    QTimer answer;
    answerPasswordBox(answer, password);
    bool ended = false;
    auto* session = window.findChild<kelvora::app::BatchSession*>();
    QObject::connect(session, &kelvora::app::BatchSession::finished, [&] { ended = true; });

    StallProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, child<QToolButton>(window, "btnLockFile"), &QToolButton::click);
    qint64 cancelledAt = -1;
    if (cancel) {
        QTimer::singleShot(cancelAfterMs, [&] {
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
    const qint64 batchMs = clock.elapsed();
    const double batchStall = probe.longestMs();
    // After the end: the list read again, with the outputs selected.
    probe.start();
    const int outputs = expected;  // one locked file per selected file
    if (!cancel &&
        !waitFor(
            [&] { return window.browser()->selectedPaths().size() == outputs && !window.browser()->listLoading(); },
            120000)) {
        std::fprintf(stderr, "the list did not select the new files in time\n");
        return 1;
    }
    const qint64 total = clock.elapsed();
    waitFor([] { return false; }, SettleMs);
    std::printf("seconds=%.3f\n", static_cast<double>(total) / 1000.0);
    std::printf("stall_ms=%.1f\n", std::max(batchStall, probe.longestMs()));
    std::printf("end_stall_ms=%.1f\n", probe.longestMs());
    std::printf("end_seconds=%.3f\n", static_cast<double>(total - batchMs) / 1000.0);
    std::printf("selected=%lld\n", static_cast<long long>(window.browser()->selectedPaths().size()));
    std::printf("top_kept=%d\n", topEntry(window) == top ? 1 : 0);
    if (cancel) {
        if (cancelledAt < 0) {
            std::fprintf(stderr, "the batch ended before Cancel was pressed\n");
            return 1;
        }
        std::printf("cancel_seconds=%.3f\n", static_cast<double>(batchMs - cancelledAt) / 1000.0);
    }
    std::printf("summary=%s\n", qPrintable(window.lastSummary()));
    return 0;
}

int unlockFile(const QString& file, const QString& password) {
    kelvora::app::TfrmMain window;
    window.show();
    window.browser()->showFile(file);
    if (!waitFor([&] { return window.browser()->selectedPaths() == QStringList{file}; }, 60000)) {
        std::fprintf(stderr, "the file was not listed in time\n");
        return 1;
    }
    QTimer answer;
    QElapsedTimer pressed;
    answerPasswordBox(answer, password, &pressed);
    StallProbe probe;
    bool probing = false;
    QTimer startProbe;
    QObject::connect(&startProbe, &QTimer::timeout, [&] {
        if (!pressed.isValid() || probing) return;
        probing = true;
        probe.start();
    });
    startProbe.start(1);
    QTimer::singleShot(0, child<QToolButton>(window, "btnUnlock"), &QToolButton::click);
    if (!waitFor([&] { return window.isBusy(); }, 120000)) {
        std::fprintf(stderr, "the unlock did not start\n");
        return 1;
    }
    printTimes(pressed.elapsed(), probe);
    waitFor([&] { return !window.isBusy(); }, 3600000);
    std::printf("summary=%s\n", qPrintable(window.lastSummary()));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    const QString mode = args.value(1);
    const bool needsPassword =
        mode == QStringLiteral("lock") || mode == QStringLiteral("cancel") || mode == QStringLiteral("unlock");
    if (args.size() < 3 || (needsPassword && args.size() < 4) ||
        (mode == QStringLiteral("cancel") && args.size() < 5)) {
        std::fprintf(stderr,
                     "usage: %s lock FOLDER PASSWORD | cancel FOLDER PASSWORD DELAY_MS | folder FOLDER |\n"
                     "       folder-reference FOLDER | unlock FILE PASSWORD\n",
                     argv[0]);
        return 2;
    }
    const QString path = QDir(args[2]).absolutePath();
    if (mode == QStringLiteral("folder")) return listFolder(path);
    if (mode == QStringLiteral("folder-reference")) return listFolderWithQt(path);
    if (mode == QStringLiteral("unlock")) return unlockFile(path, args[3]);
    if (mode == QStringLiteral("lock")) return lockFolder(path, args[3], -1);
    if (mode == QStringLiteral("cancel")) return lockFolder(path, args[3], args[4].toInt());
    std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
    return 2;
}
