// Folders in the desktop program, driven through the real windows: Lock File
// asks before it takes folders (No keeps to files), the list's menu locks and
// crushes folders, a folder dropped on the window or named by the file
// manager's action is locked, unlocking keeps an existing folder (a second
// one "Docs (2)" is the default), items left out are told, and the progress
// window counts a folder's files.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <memory>

#include <sys/stat.h>

#include "GuiTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/main/FileBrowser.h"
#include "app/main/TfrmMain.h"
#include "app/process/TfrmProcess.h"
#include "core/config/SysConfig.h"
#include "core/io/ProgressState.h"
#include "core/locked/Batch.h"
#include "tests/support/Files.h"
#include "tests/support/Trees.h"
#include "tests/support/Widgets.h"

using kelvora::app::TfrmMain;
using kelvora::testing::child;
using kelvora::testing::describeTree;
using namespace kelvora::guitest;
namespace fs = std::filesystem;

namespace {

// An upper limit, not a delay: the QTRY macro polls, so a quick batch goes on at once. It replaces
// the macro's default of five seconds.
constexpr int BatchEndTimeoutMs = 60000;
const QString Password = QStringLiteral("folder-pw");

fs::path pathOf(const QString& path) {
    return fs::path(path.toStdString());
}

void writeFile(const QString& path, const std::string& bytes) {
    kelvora::testing::writeBytes(pathOf(path), bytes);
}

QByteArray readFile(const QString& path) {
    return QByteArray::fromStdString(kelvora::testing::readBytes(pathOf(path)));
}

}  // namespace

// Each test gets its own work folder holding a fresh "Docs" tree, opens the window on it, selects
// entries by name and starts a command inside runAndWait, which answers the dialogs. The checks
// then look at the disk, mostly by comparing describeTree results taken before and after.
class FolderWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lockFileAsksAboutFoldersThenLocksEachIntoOneFile();
    void unlockKeepsAnExistingFolderAndRestoresBesideIt();
    void menuLocksAndCrushesFoldersAndADroppedFolderIsLocked();
    void itemsLeftOutAreToldAfterTheBatch();
    void progressWindowCountsTheFolderFiles();

private:
    void openWindow();
    void select(const QStringList& names);
    // Runs `act` with the dialogs answered as `answers` scripts them (and
    // any other dialog a failure), and waits for the batch to end.
    void runAndWait(const std::function<void(ModalScript&)>& answers, const std::function<void()>& act);
    QString pathIn(const QString& name) const { return work_->filePath(name); }

    // Made once for all the tests. Declared first, it is destroyed last, so KELVORA_HOME stays set
    // until the window is gone.
    std::unique_ptr<TemporaryHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    // Null until a test calls openWindow, and dropped again in cleanup.
    std::unique_ptr<TfrmMain> window_;
};

// The temporary home has to exist before LoadSysConfig runs, because its constructor is what sets
// KELVORA_HOME.
void FolderWindowTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    home_ = std::make_unique<TemporaryHome>();
    kelvora::config::LoadSysConfig();
}

void FolderWindowTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    kelvora::testing::makeTree(pathOf(pathIn("Docs")), {.files = 8, .sparseSize = 0, .special = false});
}

// The window goes first, while its folder still exists. A failed QVERIFY returns from here, so a
// batch that is still running leaves the folder in place for the moment instead of losing it
// mid-work.
void FolderWindowTest::cleanup() {
    window_.reset();
    QVERIFY(!kelvora::locked::BatchRunner::global().busy());
    // Qt cannot name a file whose name is not UTF-8, which the tree holds.
    kelvora::testing::makeWritable(pathOf(work_->path()));
    // With an error code, remove_all reports a failure there instead of throwing, so a leftover
    // file does not abort the whole run.
    std::error_code ignored;
    fs::remove_all(pathOf(work_->path()), ignored);
    work_.reset();
}

// Returns once the browser names the folder as current; the entries may still be loading, which is
// why select waits for them itself.
void FolderWindowTest::openWindow() {
    window_ = std::make_unique<TfrmMain>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->browser()->showFolder(work_->path());
    QTRY_COMPARE(window_->browser()->currentFolder(), QDir(work_->path()).absolutePath());
}

// Replaces the selection with the rows of `names`, which must not be empty. Only the last name is
// waited for; the others are looked up once in the same snapshot, so a file that has just been
// created belongs at the end. The position in listedPaths serves as the model row. A failed check
// returns from this helper only, and the calling test runs on.
void FolderWindowTest::select(const QStringList& names) {
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathIn(names.last())));
    QTreeView* list = child<QTreeView>(window_, "lv1");
    list->clearSelection();
    const QStringList listed = window_->browser()->listedPaths();
    for (const QString& name : names) {
        const int row = static_cast<int>(listed.indexOf(pathIn(name)));
        QVERIFY2(row >= 0, qPrintable(name));
        list->selectionModel()->select(list->model()->index(row, 0, list->rootIndex()),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The scripted answers are queued first and the catch-all steps behind them, so a dialog counts as
// unexpected only when the answers have run out. The script must exist before `act`, since a modal
// dialog may hold `act` until its timer has answered.
void FolderWindowTest::runAndWait(const std::function<void(ModalScript&)>& answers, const std::function<void()>& act) {
    int unexpected = 0;
    ModalScript script;
    answers(script);
    script.dismissUnexpected(&unexpected);
    act();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    // The 8 is the default number of steps dismissUnexpected adds. An answer nobody asked for
    // leaves 9, and one surplus dialog leaves 7. The wait covers a message that appears only after
    // the batch has ended.
    QTRY_COMPARE(script.pending(), 8);  // every scripted answer was used, and nothing else came
    QCOMPARE(unexpected, 0);
}

void FolderWindowTest::lockFileAsksAboutFoldersThenLocksEachIntoOneFile() {
    writeFile(pathIn("a.txt"), "a file");
    const auto tree = describeTree(pathOf(pathIn("Docs")));
    openWindow();
    select({"Docs", "a.txt"});
    QString question;
    runAndWait([&](ModalScript& script) { script.answerMessage(QMessageBox::Yes, &question).typeText(Password); },
               [this] { QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton); });
    QCOMPARE(question, QStringLiteral("lock the 1 folders too, each into one file?"));
    QVERIFY(QFileInfo::exists(pathIn("Docs.kvr")));
    QVERIFY(QFileInfo::exists(pathIn("a.kvr")));

    // Moves the source away so that the name is free: unlocking then restores to "Docs" without a
    // conflict dialog, which runAndWait would count as unexpected.
    QVERIFY(QDir(work_->path()).rename("Docs", "original"));
    select({"Docs.kvr"});
    runAndWait([&](ModalScript& script) { script.typeText(Password); },
               [this] { QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton); });
    QVERIFY(describeTree(pathOf(pathIn("Docs"))) == tree);
}

void FolderWindowTest::unlockKeepsAnExistingFolderAndRestoresBesideIt() {
    const auto tree = describeTree(pathOf(pathIn("Docs")));
    openWindow();
    select({"Docs"});
    runAndWait([&](ModalScript& script) { script.typeText(Password); }, [this] { window_->lockFolderClick(); });
    QVERIFY(QFileInfo::exists(pathIn("Docs.kvr")));

    select({"Docs.kvr"});
    QString conflict;
    const auto answers = [&conflict](ModalScript& script) {
        script.typeText(Password).then([&conflict](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            KELVORA_REQUIRE_MODAL(box != nullptr, modal);
            conflict = box->text();
            QTest::keyClick(box, Qt::Key_Return);  // the default: keep both
        });
    };
    runAndWait(answers, [this] { QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton); });
    QCOMPARE(conflict, QStringLiteral("\"Docs\" already exists in \"%1\".").arg(QDir(work_->path()).absolutePath()));
    // Both trees must match: the second shows a complete restore, the first that the existing
    // folder was left alone.
    QVERIFY(describeTree(pathOf(pathIn("Docs (2)"))) == tree);
    QVERIFY(describeTree(pathOf(pathIn("Docs"))) == tree);
}

void FolderWindowTest::menuLocksAndCrushesFoldersAndADroppedFolderIsLocked() {
    writeFile(pathIn("kept.txt"), "outside the folder");
    // The relative target is resolved from the link's own folder, so it leads to kept.txt beside
    // "Docs". Crushing must remove the link without following it, which the last check of this
    // test confirms by the file's content.
    QVERIFY(QFile::link(QStringLiteral("../kept.txt"), pathIn("Docs/link to kept")));
    openWindow();
    select({"Docs"});
    std::unique_ptr<QMenu> menu(window_->buildListMenu());
    QVERIFY(menu->findChild<QAction*>("menuLockFolder")->isEnabled());
    runAndWait([&](ModalScript& script) { script.typeText(Password); },
               [&menu] { menu->findChild<QAction*>("menuLockFolder")->trigger(); });
    // Removed after each lock so that the next existence check can be met only by the next batch.
    QVERIFY(QFile::remove(pathIn("Docs.kvr")));

    // Dropped on the window, a folder is locked without a question.
    runAndWait([&](ModalScript& script) { script.typeText(Password); },
               [this] {
                   QMimeData data;
                   data.setUrls({QUrl::fromLocalFile(pathIn("Docs"))});
                   const QPoint at = window_->rect().center();
                   QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                   QApplication::sendEvent(window_.get(), &enter);
                   QVERIFY(enter.isAccepted());
                   QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                   QApplication::sendEvent(window_.get(), &dropped);
                   // runAndWait would find the window idle and go on at once if the batch had not
                   // started yet. The second condition covers a batch that ends before it is seen
                   // busy.
                   QTRY_VERIFY(window_->isBusy() || QFileInfo::exists(pathIn("Docs.kvr")));
               });
    QVERIFY(QFileInfo::exists(pathIn("Docs.kvr")));
    QVERIFY(QFile::remove(pathIn("Docs.kvr")));

    // The file manager's "Lock with Kelvora" on a folder, handed to the
    // running window, locks it without a question too.
    runAndWait([&](ModalScript& script) { script.typeText(Password); },
               [this] {
                   window_->handleRequest({QString(), kelvora::app::FileAction::Lock, {pathIn("Docs")}});
               });
    QVERIFY(QFileInfo::exists(pathIn("Docs.kvr")));

    select({"Docs"});
    menu.reset(window_->buildListMenu());
    QString question;
    runAndWait([&](ModalScript& script) { script.answerMessage(QMessageBox::Ok, &question); },
               [&menu] { menu->findChild<QAction*>("menuCrushFolder")->trigger(); });
    QVERIFY2(question.startsWith(QStringLiteral("Crush 1 folder with everything in it: 14 files (")),
             qPrintable(question));
    QVERIFY(!QFileInfo::exists(pathIn("Docs")));
    QCOMPARE(readFile(pathIn("kept.txt")), QByteArray("outside the folder"));
}

// A named pipe cannot be stored, yet it must not stop the batch: the message names it and the
// locked file is still written.
void FolderWindowTest::itemsLeftOutAreToldAfterTheBatch() {
    QCOMPARE(::mkfifo(qPrintable(pathIn("Docs/a pipe")), 0644), 0);
    openWindow();
    select({"Docs"});
    QString told;
    runAndWait([&](ModalScript& script) { script.typeText(Password).answerMessage(QMessageBox::Ok, &told); },
               [this] { window_->lockFolderClick(); });
    QVERIFY2(told.contains(QStringLiteral("a pipe: skipped: a named pipe (FIFO)")), qPrintable(told));
    QVERIFY(QFileInfo::exists(pathIn("Docs.kvr")));
}

// No batch runs here. The counters are set by hand and the timer's handler is called directly, so
// the result does not depend on timing.
void FolderWindowTest::progressWindowCountsTheFolderFiles() {
    openWindow();
    kelvora::ProgressState progress;
    kelvora::app::TfrmProcess process(progress, window_.get());
    process.setFiles({pathIn("Docs")});
    progress.setCurrentFile(pathIn("Docs").toStdString());
    progress.State.store(kelvora::ProgressState::ChunkStage);
    progress.TreeFilesTotal.store(20000);
    progress.TreeBytesTotal.store(4000);
    progress.TreeFilesDone.store(4999);
    progress.TreeBytesDone.store(1000);
    process.tmr1Timer();
    // With 4999 files done, the one in progress is number 5000.
    QCOMPARE(child<QLabel>(&process, "lblCount")->text(), QStringLiteral("File 5000 of 20000 in the folder"));
    // 1000 of 4000 bytes is a quarter, so four times the value must equal the maximum, whatever
    // range the bar uses.
    QCOMPARE(child<QProgressBar>(&process, "gStep1")->value() * 4, child<QProgressBar>(&process, "gStep1")->maximum());
    // The batch's bar: a quarter of its one item.
    QVERIFY(qAbs(child<QProgressBar>(&process, "gAll")->value() - 250) <= 1);
}

// Supplies main with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_MAIN(FolderWindowTest)
#include "FolderWindowTest.moc"
