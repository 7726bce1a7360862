// Drives the main window headlessly through whole flows: the real toolbar,
// file list, input boxes, message boxes and progress window.

#include <sys/file.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <memory>
#include "tests/support/Widgets.h"

#include "core/config/SysConfig.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"

#include "GuiTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/common/PasswordDialog.h"
#include "app/main/FileBrowser.h"
#include "app/main/TfrmMain.h"
#include "app/process/TfrmProcess.h"

using kelvora::app::PasswordDialog;
using kelvora::app::TfrmMain;
using namespace kelvora::guitest;
using kelvora::testing::child;

namespace {

// A batch of a few small files ends well within a second in the dev build;
// under ThreadSanitizer on a busy machine it can take several. The wait
// returns as soon as it ends.
constexpr int BatchEndTimeoutMs = 60000;

// Writes a fixture file in one go. The checks expand to a plain return, so the function has to
// stay void. The size comparison catches a short write, which would otherwise surface much later
// as a puzzling content mismatch.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file that cannot be opened reads as empty, the same as an empty file. Waiting comparisons lean
// on this: they can poll a path that does not exist yet and pass once the expected bytes are
// there. Where the expected content could be empty, check that the file exists as well.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Makes repeatable bytes, so a test can call it again with the same size and seed instead of
// keeping a copy. The largest use, 64 MiB, keeps i * 7 near 470 million, inside an int.
QByteArray sampleContent(int size, char seed) {
    QByteArray content(size, Qt::Uninitialized);
    // The term i * 7 alone would repeat after 256 bytes; i / 251 shifts the pattern so that
    // neighbouring blocks differ. With seed 'a' (97), byte 0 is 97, while byte 256 is 97 + 1792 +
    // 1 = 1890, which is 98 modulo 256. The loop sets each byte, so nothing of the uninitialized
    // array remains.
    for (int i = 0; i < size; ++i)
        content[i] = static_cast<char>(seed + i * 7 + i / 251);
    return content;
}

// The names in a folder, hidden ones included, sorted.
QStringList entriesOf(const QString& folder) {
    // Hidden entries are included so that leftovers with a leading dot fail the comparison too.
    // The sort is by plain name, and expected lists must be written in that order: "a (2).kvr"
    // comes before "a.kvr" because a space sorts before a dot.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Locks files with the library, as a fixture for the unlock flows.
void lockWithLibrary(const QStringList& files, const std::string& password) {
    // Runs the batch without a window and returns when it has ended, so the locked files exist on
    // return. The settings come from the global SysConfig as it stands at the call; a test that
    // needs another format changes it beforehand and puts it back afterwards. The sources stay, so
    // the unlock tests delete them to keep the output name free.
    kelvora::locked::BatchJob job;
    for (const QString& file : files)
        job.WorkList.emplace_back(file.toStdString());
    job.BatchPassword = password;
    job.settings = kelvora::config::SysConfig;
    job.worker = kelvora::locked::LockWorker;
    kelvora::ProgressState::global().reset();  // as every command does first
    const kelvora::locked::BatchResult result = kelvora::locked::BatchRunner::run(job);
    // The scoped enum is compared as int so that a failure prints both values. A failure here
    // returns from this helper, not from the calling test.
    QCOMPARE(int(result.outcome), int(kelvora::locked::BatchResult::Outcome::Finished));
}

// Holds the exclusive advisory lock every Kelvora stream takes, as a second
// running Kelvora would: the file cannot be opened meanwhile.
class HeldFile {
public:
    // The lock belongs to this open of the file, so another open of the same path conflicts with
    // it even inside one process. LOCK_NB makes a lock that is already taken fail at once instead
    // of blocking the test. Callers must check held() before relying on it.
    explicit HeldFile(const QString& path) : file_(path) {
        if (file_.open(QIODevice::ReadWrite)) held_ = ::flock(file_.handle(), LOCK_EX | LOCK_NB) == 0;
    }
    bool held() const { return held_; }

private:
    // Closing the file gives the lock back, so the object has to live until the batch under test
    // has ended.
    QFile file_;
    bool held_ = false;
};

}  // namespace

// QTest calls the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once for each row. init() and cleanup()
// surround each of these runs, while initTestCase() runs once at the start. The home folder, the
// settings file in it and the global SysConfig therefore outlive a single test; the work folder
// and the window do not.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void toolbarShowsEveryCommandWithIconAndShortcut();
    void statusPanelShowsTheSelectedFileOnly();
    void unusableSettingsAreToldInTheStatusBar();
    void refreshKeepsTheSelection();
    void commandsWithoutAFileSelectedSaySo_data();
    void commandsWithoutAFileSelectedSaySo();
    void passwordBoxTakesOnlyWhatCanBeUsed_data();
    void passwordBoxTakesOnlyWhatCanBeUsed();
    void lockingThreeFilesAndAFolderShowsTheLockedFiles();
    void unlockChecksThePasswordBeforeWritingAnything();
    void unlockOfAFileThatIsNotLockedGivesTheFormatError_data();
    void unlockOfAFileThatIsNotLockedGivesTheFormatError();
    void encryptionNoneSaysSoWhereThePasswordIsAskedAndInTheResult();
    void strongPasswordCheckLeavesTheWindowFreeAndCanBeCancelled();
    void wrongPasswordForALaterFileEndsTheBatch();
    void existingOutputAsksOverwriteKeepBothOrSkip_data();
    void existingOutputAsksOverwriteKeepBothOrSkip();
    void applyToAllAnswersTheRestOfTheBatch();
    void failureEndingTheBatchIsToldAfterTheProgressWindowWent_data();
    void failureEndingTheBatchIsToldAfterTheProgressWindowWent();
    void startArgumentOfALockedFileAsksItsPassword();
    void startArgumentOfAnOrdinaryFileOpensItsFolderWithItSelected();
    void batchButtonsDoNothingWhileABatchRuns();
    void cancelEndsTheBatchAndRemovesThePartialOutput();
    void closingDuringABatchAsksAndCancelsFirst();
    void selfUnlockMakesAProgramOfEachSelectedFile();
    void selfUnlockMakesWindowsProgramsWhenTheSettingsSaySo();
    void dialogButtonsOpenTheirWindows_data();
    void dialogButtonsOpenTheirWindows();
    void crushAsksFirstAndDeletesOnlyOnOk();
    void crushAsksBeforeDestroyingOtherHardLinks();
    void closingDuringACrushStopsTheRunFirst();
    void crushCancelCutsShortTheFileInWork();
    void progressWindowShowsCountOverallBarSpeedAndTimeLeft();
    void endOfBatchSelectsNewFilesSumsUpAndNotifies_data();
    void endOfBatchSelectsNewFilesSumsUpAndNotifies();
    void placesPathBarAndNameColumn();
    void windowRemembersItsPlaceAndFitsTheScreen();
    void doubleClickOnALockedFileUnlocksIt();
    void contextMenuOffersTheCommands();
    void droppedFilesAreLockedOrUnlocked();
    void lockOnStartAsksAndLocks();

private:
    // Shows the window on `folder` and waits until the list shows its entries, sorted.
    void openWindowOn(const QString& folder, const QString& argument = QString());
    void selectInList(const QStringList& names);
    // Starts a lock of one big sparse file and waits until its encryption runs.
    void startLongLock();
    // Starts crushing a.bin (64 MiB) and b.bin (1000 bytes) and waits until
    // the first one is in work.
    void startLongCrush();
    // Closes the window and answers the question whether to stop the batch.
    void closeAnswering(QMessageBox::StandardButton answer);
    // The work folder is made anew for each run, so paths must be built inside a test and not kept
    // from one test to the next.
    QString pathOf(const QString& name) const { return work_->filePath(name); }
    QStringList processFiles() const;

    // Members are destroyed in reverse order: the window goes first, then the work folder it
    // shows, then the home with the settings. Keep the window last if members are added.
    std::unique_ptr<TemporaryHome> home_;
    QString tempFolder_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TfrmMain> window_;
};

// Prepares what the whole run shares. The order matters: the temporary folder has to exist and the
// settings file has to name it before the settings are loaded, and the first window is opened only
// after that.
void MainWindowTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    home_ = std::make_unique<TemporaryHome>();
    // The batches' temporary files go to a folder of the test's own, so that
    // a test can see that none is left behind.
    tempFolder_ = home_->file("tmp");
    QVERIFY(QDir().mkpath(tempFolder_));
    writeFile(home_->file("Kelvora.ini"), "[COMMON]\nTempFilePath=" + tempFolder_.toUtf8() + "\n");
    kelvora::config::LoadSysConfig();
    // Proves that the settings came from the test's own file. Without this, cleanup() could watch
    // an empty folder that no batch uses, and its leftover check would pass without meaning
    // anything. Comparing the start leaves room for something after the folder's path, such as a
    // trailing separator.
    QCOMPARE(QString::fromStdString(kelvora::config::SysConfig.TempFilePath).chopped(0).startsWith(tempFolder_), true);
}

// A new folder for each run lets the tests compare the complete list of entries, since nothing
// from an earlier test can be in it.
void MainWindowTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
}

// Runs after a failed test as well, where the window may still be open. The window is destroyed
// before the checks, so they look at what remains once it is gone: no running batch and nothing in
// the temporary folder. The work folder is removed last, after the window that displayed it.
void MainWindowTest::cleanup() {
    window_.reset();
    QVERIFY(!kelvora::locked::BatchRunner::global().busy());
    QCOMPARE(entriesOf(tempFolder_), QStringList());
    work_.reset();
}

// Files have to be written before this call, because the expected list is read from the disk once
// and then compared until the window shows it. A start argument must lead to the folder by itself,
// so showFolder() is left out in that case and `folder` is merely what the window is expected to
// arrive at.
void MainWindowTest::openWindowOn(const QString& folder, const QString& argument) {
    window_ = std::make_unique<TfrmMain>(argument);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    if (argument.isEmpty()) window_->browser()->showFolder(folder);
    QTRY_COMPARE(window_->browser()->currentFolder(), QDir(folder).absolutePath());
    // Builds the order the list has to show: folders first, then names regardless of case, hidden
    // entries left out. With "b.txt", "A.txt" and a folder "sub" that is sub, A.txt, b.txt.
    // selectInList() depends on this order, since it turns a position in listedPaths() into a row.
    QStringList expected;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name | QDir::IgnoreCase))
        expected << dir.filePath(name);
    QTRY_COMPARE(window_->browser()->listedPaths(), expected);
}

// Replaces the selection through the selection model, without mouse or keyboard. The names may
// come in any order, and an empty list leaves nothing selected.
void MainWindowTest::selectInList(const QStringList& names) {
    QTreeView* list = child<QTreeView>(window_, "lv1");
    list->clearSelection();
    const QStringList listed = window_->browser()->listedPaths();
    for (const QString& name : names) {
        // A name that is not listed gives -1 and fails with that name as the message. This happens
        // when a file was created after the window opened and the list has not caught up.
        const int row = static_cast<int>(listed.indexOf(pathOf(name)));
        QVERIFY2(row >= 0, qPrintable(name));
        // The rows count from the view's root index, which is the displayed folder. An index made
        // without that parent would address the top of the model instead.
        const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
        // Select adds to what is already chosen, which is why the old selection was cleared first.
        // Rows marks the columns of the row together, as a click in the list does.
        list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Gives an empty list when no progress window exists, so a comparison fails with a readable
// difference instead of a crash.
QStringList MainWindowTest::processFiles() const {
    kelvora::app::TfrmProcess* process = window_->processWindow();
    return process ? process->files() : QStringList();
}

void MainWindowTest::startLongLock() {
    QFile big(pathOf("big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // The shift is done in 64 bits and gives 1,073,741,824 bytes. The length has to outlast the
    // clicks and checks of the tests that build on this; a smaller file could be finished before
    // they press Cancel.
    QVERIFY(big.resize(qint64(1) << 30));  // sparse: cheap to make, long to encrypt
    big.close();
    openWindowOn(work_->path());
    selectInList({"big.bin"});
    // The script must exist before the click. The password box is modal and runs its own event
    // loop inside mouseClick(), so the lines after the click run only once the box has closed.
    // That is also why finished() can be checked without waiting.
    ModalScript script;
    script.typeText(QStringLiteral("0123456789abcdef"));
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    QVERIFY(script.finished());
    QVERIFY(window_->isBusy());
    // Being busy does not yet mean that bytes are moving. Waiting for the first ones makes sure
    // that a cancel from the test meets a file in work. The caller has to end the batch, since
    // cleanup() insists that none is running.
    QTRY_VERIFY(kelvora::ProgressState::global().BytesDone.load() > 0);
}

// Unlike the big file for locking, these are written out in full. The first is 67,108,864 bytes,
// long enough to be interrupted, and the second is small, so its fate tells whether the run went
// on after the first.
void MainWindowTest::startLongCrush() {
    writeFile(pathOf("a.bin"), sampleContent(64 << 20, 'a'));
    writeFile(pathOf("b.bin"), sampleContent(1000, 'b'));
    openWindowOn(work_->path());
    selectInList({"a.bin", "b.bin"});
    ModalScript script;
    // The first box of a crush is the question whether to delete. It has to be answered with OK
    // explicitly, as its default button keeps the files.
    script.answerMessage(QMessageBox::Ok, nullptr);
    QTest::mouseClick(child<QToolButton>(window_, "btnFileMuller"), Qt::LeftButton);
    QVERIFY(script.finished());
    QVERIFY(window_->isBusy());
    QTRY_VERIFY(kelvora::ProgressState::global().BytesDone.load() > 0);
}

// To be called only while a batch runs: an idle window closes without asking, the script would
// stay unfinished and the last check would fail. After No the window stays; after Yes it may still
// be visible on return, so callers wait for it to go.
void MainWindowTest::closeAnswering(QMessageBox::StandardButton answer) {
    ModalScript script;
    script.answerMessage(answer, nullptr);
    window_->close();
    QVERIFY(script.finished());
}

// Checks two things separately: the order of the toolbar, read from its actions, and the icon,
// tooltip and shortcut of each button. A new button has to be added to both lists below.
void MainWindowTest::toolbarShowsEveryCommandWithIconAndShortcut() {
    openWindowOn(work_->path());
    struct Expected {
        const char* name;
        QKeySequence shortcut;
    };
    const Expected buttons[] = {
        {"btnKeySafe", QKeySequence(Qt::CTRL | Qt::Key_K)},
        {"btnLockFile", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"btnUnlock", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"btnSelfUnlock", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"btnFileMuller", QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {"btnRefresh", QKeySequence(Qt::Key_F5)},
        {"btnSet", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"btnHelp", QKeySequence(Qt::Key_F1)},
    };
    // Left to right, with a separator after the key box and after self unlock.
    QStringList order;
    // A separator has no button of its own worth naming, so it is recorded as "|". The resulting
    // list then shows a missing separator as clearly as a missing button.
    for (QAction* action : child<QToolBar>(window_, "tlb1")->actions()) {
        QWidget* button = child<QToolBar>(window_, "tlb1")->widgetForAction(action);
        order << (action->isSeparator() || !button ? QStringLiteral("|") : button->objectName());
    }
    QCOMPARE(order, QStringList({"btnKeySafe", "|", "btnLockFile", "btnUnlock", "btnSelfUnlock", "|", "btnFileMuller",
                                 "btnRefresh", "btnSet", "btnHelp"}));
    for (const Expected& expected : buttons) {
        auto* button = child<QToolBar>(window_, "tlb1")->findChild<QToolButton*>(expected.name);
        QVERIFY2(button, expected.name);
        // An icon whose picture could not be loaded still counts as an icon object; asking for a
        // pixmap shows whether there is anything to draw.
        QVERIFY2(!button->icon().pixmap(48, 48).isNull(), expected.name);
        // The tooltip is compared in the platform's own spelling of the shortcut, the one a user
        // reads. The shortcut itself is then checked on the button's default action, which is what
        // answers the keys.
        QVERIFY2(button->toolTip().contains(expected.shortcut.toString(QKeySequence::NativeText)),
                 qPrintable(button->toolTip()));
        QCOMPARE(button->defaultAction()->shortcut(), expected.shortcut);
    }
}

// The panel shows a full path when the first selected entry is a file and is empty when it is a
// folder. The file is selected first, so the empty text after it proves that the old path was
// taken away and not merely that nothing was ever written.
void MainWindowTest::statusPanelShowsTheSelectedFileOnly() {
    writeFile(pathOf("a.txt"), "alpha");
    QVERIFY(QDir(work_->path()).mkdir("folder"));
    openWindowOn(work_->path());
    auto* panel = child<QStatusBar>(window_, "stat1")->findChild<QLabel*>("statusPath");
    QVERIFY(panel);

    selectInList({"a.txt"});
    QCOMPARE(panel->text(), pathOf("a.txt"));
    selectInList({"folder"});
    QCOMPARE(panel->text(), QString());
    selectInList({"folder", "a.txt"});  // folders sort first: the first selected is the folder
    QCOMPARE(panel->text(), QString());
}

// A setting that cannot be used is not dropped silently: the status bar
// says what was ignored, its value cut when it is huge.
void MainWindowTest::unusableSettingsAreToldInTheStatusBar() {
    const QString ini = home_->file("Kelvora.ini");
    // The original bytes are kept because the settings file is shared by the tests that follow.
    // The new lines are appended to the end, so they fall into the [COMMON] section the file
    // already has.
    const QByteArray kept = readFile(ini);
    writeFile(ini, kept + "SelfUnlockTarget=bogus\nKeyBoxFile=" + QByteArray(5000, 'k') + "\n");
    openWindowOn(work_->path());
    // Put back as soon as the window is open and before anything is checked: a failed check leaves
    // the test at once and would otherwise hand the unusable settings to the next test.
    writeFile(ini, kept);
    const QString shown = child<QStatusBar>(window_, "stat1")->currentMessage();
    QVERIFY2(shown.contains("Kelvora.ini: SelfUnlockTarget=\"bogus\" is neither linux nor windows; using linux"),
             qPrintable(shown));
    QVERIFY2(shown.contains("(5000 bytes) does not exist; using"), qPrintable(shown));
    // The ignored value alone is 5000 characters long, so a message below 500 that still holds
    // both reports proves that the value was cut.
    QVERIFY(shown.size() < 500);
}

// The new name is chosen to move a selected row. Before the refresh the rows are a.txt 0, b.txt 1,
// c.txt 2; afterwards b2.txt takes row 2 and c.txt moves to 3. A selection remembered by row
// number would now hold b2.txt, so the last comparison passes only if it follows the files.
void MainWindowTest::refreshKeepsTheSelection() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pathOf(name), name);
    openWindowOn(work_->path());
    selectInList({"a.txt", "c.txt"});
    window_->browser()->setWatching(false);  // only F5 can show the new file
    writeFile(pathOf("b2.txt"), "new");
    QTest::keySequence(window_.get(), QKeySequence(Qt::Key_F5));
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathOf("b2.txt")));  // re-read, not merely kept
    QCOMPARE(window_->browser()->selectedPaths(), QStringList({pathOf("a.txt"), pathOf("c.txt")}));
}

// A row names either a button or a shortcut; where the shortcut is filled in, the button name is
// not used. The last column tells the test whether one more box, the question about folders, has
// to be answered first.
void MainWindowTest::commandsWithoutAFileSelectedSaySo_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QKeySequence>("shortcut");  // empty: the button is clicked
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("asksAboutFolders");  // answered with its default, No
    // The selection is checked before any password: a folder alone never
    // gets as far as the password box (Lock and Self Unlock first ask
    // whether to take it, No being the default).
    const QKeySequence click;
    QTest::newRow("lock, nothing selected") << "btnLockFile" << click << QStringList() << false;
    QTest::newRow("lock, only a folder") << "btnLockFile" << click << QStringList{"folder"} << true;
    QTest::newRow("unlock, nothing selected") << "btnUnlock" << click << QStringList() << false;
    // Here a locked file is selected as well, but the folder sorts ahead of it and the command
    // still asks for a file. Unlocking has no question about folders, so the column is false.
    QTest::newRow("unlock, a folder first") << "btnUnlock" << click << QStringList{"folder", "a.kvr"} << false;
    QTest::newRow("self unlock, nothing selected") << "btnSelfUnlock" << click << QStringList() << false;
    QTest::newRow("self unlock, only a folder") << "btnSelfUnlock" << click << QStringList{"folder"} << true;
    QTest::newRow("crush, nothing selected") << "btnFileMuller" << click << QStringList() << false;
    QTest::newRow("crush, only a folder") << "btnFileMuller" << click << QStringList{"folder"} << false;
    QTest::newRow("Ctrl+L") << "" << QKeySequence(Qt::CTRL | Qt::Key_L) << QStringList() << false;
    QTest::newRow("Ctrl+U") << "" << QKeySequence(Qt::CTRL | Qt::Key_U) << QStringList() << false;
    QTest::newRow("Ctrl+E") << "" << QKeySequence(Qt::CTRL | Qt::Key_E) << QStringList() << false;
    QTest::newRow("Shift+Delete") << "" << QKeySequence(Qt::SHIFT | Qt::Key_Delete) << QStringList() << false;
}

// Checks that the same short message answers the command in each row, by click or by key, and that
// nothing is started or written.
void MainWindowTest::commandsWithoutAFileSelectedSaySo() {
    QFETCH(QString, button);
    QFETCH(QKeySequence, shortcut);
    QFETCH(QStringList, selection);
    QFETCH(bool, asksAboutFolders);
    // The content is not in the locked format, which does not matter here: the command stops at
    // the selection, before the file is read.
    writeFile(pathOf("a.kvr"), "not really locked");
    QVERIFY(QDir(work_->path()).mkdir("folder"));
    openWindowOn(work_->path());
    selectInList(selection);

    ModalScript script;
    QString text;
    // Starts with a value no box has, since the expected title is empty. If the title were never
    // read, the comparison would fail instead of passing by accident.
    QString title = QStringLiteral("unset");
    if (asksAboutFolders) {
        script.then([](QWidget* modal) {
            KELVORA_REQUIRE_MODAL(modal->objectName() == QStringLiteral("foldersTooBox"), modal);
            QTest::keyClick(modal, Qt::Key_Return);  // the default: No
        });
    }
    script.answerMessage(QMessageBox::Ok, &text, &title);
    if (shortcut.isEmpty()) {
        QTest::mouseClick(child<QToolBar>(window_, "tlb1")->findChild<QToolButton*>(button), Qt::LeftButton);
    } else {
        // The keys are sent to the file list, where they would arrive in real use. This proves
        // that the list does not swallow them, Shift+Delete among them.
        child<QTreeView>(window_, "lv1")->setFocus();
        QTest::keySequence(child<QTreeView>(window_, "lv1"), shortcut);
    }
    QVERIFY(script.finished());
    QCOMPARE(text, QStringLiteral("Select a file first, Please"));
    QCOMPARE(title, QString());
    QVERIFY(!window_->isBusy());
    QCOMPARE(entriesOf(work_->path()), QStringList({"a.kvr", "folder"}));
}

// The rows stand around the limit of 16, which is counted in bytes of UTF-8 and not in characters:
// nine times "é" is just 9 characters but 18 bytes and is refused. The rows with 17 characters
// also show that the text is not quietly cut to 16, because OK would then be enabled.
void MainWindowTest::passwordBoxTakesOnlyWhatCanBeUsed_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<bool>("okEnabled");
    // A typo in the confirmation would lock under a password nobody knows;
    // an overlong password used to be refused after the box had closed,
    // throwing the typing away.
    struct Row {
        const char* name;
        const char* button;
        const char* password;
        const char* confirmation;
        bool okEnabled;
    };
    for (const Row& row : {
             Row{"lock, empty", "btnLockFile", "", "", false},
             Row{"lock, 16 bytes, confirmed", "btnLockFile", "0123456789abcdef", "0123456789abcdef", true},
             Row{"lock, typo in the confirmation", "btnLockFile", "secret", "secrte", false},
             Row{"lock, 17 characters", "btnLockFile", "0123456789abcdefg", "0123456789abcdefg", false},
             Row{"lock, 9 two-byte characters", "btnLockFile", "ééééééééé", "ééééééééé", false},
             Row{"self unlock, typo", "btnSelfUnlock", "secret", "Secret", false},
             Row{"unlock, one box", "btnUnlock", "secret", "", true},
             Row{"unlock, 17 characters", "btnUnlock", "0123456789abcdefg", "", false},
         }) {
        // The passwords are read as UTF-8 so that "é" becomes one character again; read as Latin-1
        // it would turn into two, and the row would no longer test what its name says.
        QTest::newRow(row.name) << QString::fromLatin1(row.button) << QString::fromUtf8(row.password)
                                << QString::fromUtf8(row.confirmation) << row.okEnabled;
    }
}

// One flow serves the three buttons. Unlock gets a file that really is locked, because the
// password box opens only for such a file; the other two get a pair of ordinary files, which also
// shows how the box names several files.
void MainWindowTest::passwordBoxTakesOnlyWhatCanBeUsed() {
    QFETCH(QString, button);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(bool, okEnabled);
    const bool unlock = button == QStringLiteral("btnUnlock");
    writeFile(pathOf("a.txt"), "content");
    lockWithLibrary({pathOf("a.txt")}, "secret");
    // With the source gone, a successful unlock can write a.txt without a question about an
    // existing file.
    QVERIFY(QFile::remove(pathOf("a.txt")));
    writeFile(pathOf("b.txt"), "other");
    writeFile(pathOf("c.txt"), "third");
    openWindowOn(work_->path());
    selectInList(unlock ? QStringList{"a.kvr"} : QStringList{"b.txt", "c.txt"});

    ModalScript script;
    QString title;
    QString subject;
    bool confirmShown = !unlock;
    // Starts as the opposite of what the row expects, so the comparison at the end fails if the
    // script step was not reached.
    bool enabled = !okEnabled;
    bool wideEnough = false;
    int unexpected = 0;
    script
        .then([&](QWidget* modal) {
            auto* dialog = qobject_cast<PasswordDialog*>(modal);
            KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
            title = dialog->windowTitle();
            subject = child<QLabel>(dialog, "lblSubject")->text();
            confirmShown = child<QLineEdit>(dialog, "edtConfirm")->isVisible();
            // The title has to fit in the caption with about 100 pixels to spare for the window's
            // buttons; a box as narrow as its input line would cut the title off.
            wideEnough = dialog->width() > dialog->fontMetrics().horizontalAdvance(title) + 100;
            typeInto(child<QLineEdit>(dialog, "edtPassword"), password);
            typeInto(child<QLineEdit>(dialog, "edtConfirm"), confirmation);
            enabled = child<QPushButton>(dialog, "btnOk")->isEnabled();
            // Enter with OK disabled keeps the box up; Cancel then says nothing.
            QTest::keyClick(child<QLineEdit>(dialog, "edtPassword"), Qt::Key_Return);
            // If Return was accepted, the box is closed already and a batch is starting. If it is
            // still visible, OK was refused and Escape ends the box; otherwise the click that
            // opened it would not return.
            if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
        })
        .dismissUnexpected(&unexpected);
    QTest::mouseClick(child<QToolBar>(window_, "tlb1")->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(title, unlock ? QStringLiteral("Plase input file's password") : QStringLiteral("Plase set a password"));
    QCOMPARE(subject, unlock ? QStringLiteral("a.kvr") : QStringLiteral("2 files"));
    QCOMPARE(confirmShown, !unlock);
    QVERIFY(wideEnough);
    QCOMPARE(enabled, okEnabled);
    // Rows with a usable password start a real batch, and it has to end before the test leaves.
    // For the refused rows the condition holds at once. The short wait that follows gives a late
    // message box the chance to show up and be counted.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTest::qWait(20);
    QCOMPARE(unexpected, 0);
    // A refused password must leave no output. Accepted rows are not compared here, since what
    // they write differs from button to button.
    if (!okEnabled) QCOMPARE(entriesOf(work_->path()), QStringList({"a.kvr", "b.txt", "c.txt"}));
}

void MainWindowTest::lockingThreeFilesAndAFolderShowsTheLockedFiles() {
    // The files are created and selected out of order, so the sorted list expected from the
    // progress window cannot come from the order of creation or selection. This one has 3,145,728
    // bytes, which makes it much larger than its neighbours.
    const QByteArray big = sampleContent(3 << 20, 'b');
    writeFile(pathOf("c.dat"), sampleContent(5000, 'c'));
    writeFile(pathOf("a.txt"), sampleContent(100, 'a'));
    writeFile(pathOf("b.txt"), big);
    QVERIFY(QDir(work_->path()).mkdir("sub"));
    openWindowOn(work_->path());
    selectInList({"sub", "c.dat", "a.txt", "b.txt"});

    // The folder is asked about, No (its default) skips it; then the password,
    // 16 bytes: the longest allowed.
    QString question;
    Asked asked;
    ModalScript script;
    script.answerMessage(QMessageBox::No, &question)
        .typeTextInto(QStringLiteral("0123456789abcdef"), &asked.title, &asked.prompt);
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    QVERIFY(script.finished());
    QCOMPARE(question, QStringLiteral("lock the 1 folders too, each into one file?"));
    QCOMPARE(asked.title, QStringLiteral("Plase set a password"));
    QCOMPARE(asked.prompt, QStringLiteral("password:(Max length:16)"));

    // The progress window stands on the main window, with the batch in display order.
    QVERIFY(window_->isBusy());
    // These checks follow the click directly, before the test gives control back to the event
    // loop. After a wait the small batch could be over and the progress window gone.
    kelvora::app::TfrmProcess* process = window_->processWindow();
    QCOMPARE(process->parentWidget(), window_.get());
    QCOMPARE(process->files(), QStringList({pathOf("a.txt"), pathOf("b.txt"), pathOf("c.dat")}));
    QVERIFY(process->isVisible());
    // The geometry of an embedded child counts from its parent, as rect() of the main window does,
    // so the two centres can be compared directly. One pixel of difference is allowed for the
    // rounding when one width is odd and the other even.
    QVERIFY(qAbs(process->geometry().center().x() - window_->rect().center().x()) <= 1);

    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    // The end of the batch and the update of the list are separate events. This waits for the last
    // locked file to be listed; the loop below then looks at one fixed copy of the list.
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathOf("c.kvr")));
    const QStringList listed = window_->browser()->listedPaths();
    for (const char* name : {"a.kvr", "b.kvr", "c.kvr"})
        QVERIFY2(listed.contains(pathOf(name)), name);
    // The disk is compared as a whole: a locked file for each source, the sources still there, and
    // no locked file for the folder that was declined.
    QCOMPARE(entriesOf(work_->path()), QStringList({"a.kvr", "a.txt", "b.kvr", "b.txt", "c.dat", "c.kvr", "sub"}));
    QVERIFY(readFile(pathOf("b.kvr")).size() > big.size());
    QCOMPARE(readFile(pathOf("b.txt")), big);  // the source is left as it was
}

// Uses one locked file for two attempts. The first proves that a wrong password leaves no trace,
// the second that the way back to the password box works.
void MainWindowTest::unlockChecksThePasswordBeforeWritingAnything() {
    const QByteArray content = sampleContent(70000, 'x');
    writeFile(pathOf("x.txt"), content);
    lockWithLibrary({pathOf("x.txt")}, "right");
    QVERIFY(QFile::remove(pathOf("x.txt")));
    openWindowOn(work_->path());
    selectInList({"x.kvr"});

    // A wrong password, then Cancel: nothing is written.
    ModalScript wrong;
    QString text;
    QString title = QStringLiteral("unset");
    wrong.typeText(QStringLiteral("wrong")).answerMessage(QMessageBox::Cancel, &text, &title);
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(wrong.finished());
    QCOMPARE(text, QStringLiteral("Password Error!"));
    QCOMPARE(title, QString());
    // Cancel has to close the password box beneath the message as well. Were that box still up,
    // the user would have to cancel twice.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!window_->isBusy());
    QCOMPARE(entriesOf(work_->path()), QStringList({"x.kvr"}));

    // A wrong password, then "Try Again": the same password box takes the
    // right one, with the wrong one selected to be typed over.
    ModalScript again;
    // Guarded pointers, because these boxes belong to the window and may be gone when the click
    // returns; a plain pointer would then dangle.
    QPointer<QWidget> firstBox;
    QPointer<QWidget> secondBox;
    QString tryAgain;
    QString selected;
    again.typeText(QStringLiteral("wrong"))
        .then([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            KELVORA_REQUIRE_MODAL(box != nullptr, modal);
            // The message is a child of the password box it complains about. The next step records
            // the box that takes input again, so the two can be compared.
            firstBox = box->parentWidget();
            tryAgain = box->button(QMessageBox::Retry)->text();
            QTest::keyClick(box, Qt::Key_Return);  // the default button
        })
        .then([&](QWidget* modal) {
            secondBox = modal;
            // Read before anything is typed, since typing replaces the selection. An empty value
            // here would mean that the user has to clear the wrong password by hand.
            selected = child<QLineEdit>(modal, "edtPassword")->selectedText();
            typeInto(child<QLineEdit>(modal, "edtPassword"), QStringLiteral("right"));
            QTest::keyClick(child<QLineEdit>(modal, "edtPassword"), Qt::Key_Return);
        });
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(again.finished());
    QCOMPARE(tryAgain, QStringLiteral("&Try Again"));
    QVERIFY(firstBox == secondBox);
    QCOMPARE(selected, QStringLiteral("wrong"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathOf("x.txt")));
    QCOMPARE(readFile(pathOf("x.txt")), content);
    // Unlocking writes the content next to the locked file and keeps the locked file itself.
    QVERIFY(QFileInfo::exists(pathOf("x.kvr")));
}

// The name ends in .kvr for each size, so it is the content that decides whether a file counts as
// locked.
void MainWindowTest::unlockOfAFileThatIsNotLockedGivesTheFormatError_data() {
    QTest::addColumn<int>("size");
    // Too short to hold a trailer is no locked file either, not a read error.
    QTest::newRow("5 bytes") << 5;
    QTest::newRow("400 bytes") << 400;
    QTest::newRow("4 KiB") << 4096;
}

void MainWindowTest::unlockOfAFileThatIsNotLockedGivesTheFormatError() {
    QFETCH(int, size);
    writeFile(pathOf("plain.kvr"), sampleContent(size, 'p'));
    openWindowOn(work_->path());
    selectInList({"plain.kvr"});
    // Told before a password is typed for nothing.
    ModalScript script;
    QString text;
    script.answerMessage(QMessageBox::Ok, &text);
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(script.finished());
    QCOMPARE(text, QStringLiteral("File format error, is not Kelvora V1.1 files!"));
    QVERIFY(!window_->isBusy());
}

// Encryption "None" still locks with a password and keeps the bytes as they
// were; the password box and the result say so plainly.
void MainWindowTest::encryptionNoneSaysSoWhereThePasswordIsAskedAndInTheResult() {
    // Replaces the whole settings file and loads it again, which changes the global settings and
    // not just this window. The second half of the test writes the usual file back.
    writeFile(home_->file("Kelvora.ini"), "[COMMON]\nTempFilePath=" + tempFolder_.toUtf8() + "\nEncryption=0\n");
    kelvora::config::LoadSysConfig();
    writeFile(pathOf("plain.txt"), "readable secret");
    openWindowOn(work_->path());
    selectInList({"plain.txt"});
    // Builds a script step that notes the warning and then fills in the box. The inner function
    // captures the pointer by value, because it runs after the outer call has returned; the string
    // it points to must live until the box has been answered. The same step serves locking and
    // unlocking.
    const auto noticeThenType = [](QString* notice) {
        return [notice](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("lblNotice"));
            KELVORA_REQUIRE_MODAL(label != nullptr, modal);
            *notice = label->isVisible() ? label->text() : QString();
            typeInto(child<QLineEdit>(modal, "edtPassword"), QStringLiteral("pw"));
            // Locking asks for the password twice, unlocking once. Filling the confirmation only
            // where it is visible lets one step fit both.
            if (child<QLineEdit>(modal, "edtConfirm")->isVisible())
                typeInto(child<QLineEdit>(modal, "edtConfirm"), QStringLiteral("pw"));
            QTest::keyClick(child<QLineEdit>(modal, "edtPassword"), Qt::Key_Return);
        };
    };
    QString lockNotice;
    ModalScript lock;
    lock.then(noticeThenType(&lockNotice));
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    QVERIFY(lock.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY2(lockNotice.contains(QStringLiteral("WITHOUT encryption")), qPrintable(lockNotice));
    QCOMPARE(window_->lastSummary(), QStringLiteral("1 file locked, stored without encryption (Encryption \"None\")"));
    // The original bytes stand unchanged at the start of the locked file, so startsWith() is the
    // right test; whatever locking adds comes after them.
    QVERIFY(readFile(pathOf("plain.kvr")).startsWith("readable secret"));  // as the setting asks

    // Unlocking such a file tells the same where its password is asked.
    QVERIFY(QFile::remove(pathOf("plain.txt")));
    // The setting goes back to normal before the unlock. The notice that appears then can come
    // only from the locked file itself and not from the current settings.
    writeFile(home_->file("Kelvora.ini"), "[COMMON]\nTempFilePath=" + tempFolder_.toUtf8() + "\n");
    kelvora::config::LoadSysConfig();
    // Waits until the deleted file has left the list. Selecting before that could go wrong,
    // because the row of plain.kvr moves up when plain.txt disappears.
    QTRY_VERIFY(!window_->browser()->listedPaths().contains(pathOf("plain.txt")));
    selectInList({"plain.kvr"});
    QString unlockNotice;
    ModalScript unlock;
    unlock.then(noticeThenType(&unlockNotice));
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(unlock.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY2(unlockNotice.contains(QStringLiteral("stored without encryption")), qPrintable(unlockNotice));
    QCOMPARE(window_->lastSummary(), QStringLiteral("1 file unlocked"));
    QCOMPARE(readFile(pathOf("plain.txt")), QByteArray("readable secret"));
}

// A Kelvora 2 file's password takes a key derivation of about a second to
// check: the box shows it is busy, its Cancel answers at once, and nothing
// is left behind; the right password then unlocks.
void MainWindowTest::strongPasswordCheckLeavesTheWindowFreeAndCanBeCancelled() {
    writeFile(pathOf("s.txt"), "strong content");
    // Changes the setting in memory just for making the fixture and restores it directly
    // afterwards. A failed check inside the helper returns from the helper alone, so the restoring
    // line runs in that case too.
    const std::string encryption = kelvora::config::SysConfig.Encryption;
    kelvora::config::SysConfig.Encryption = "2";
    lockWithLibrary({pathOf("s.txt")}, "right");
    kelvora::config::SysConfig.Encryption = encryption;
    QVERIFY(QFile::remove(pathOf("s.txt")));
    openWindowOn(work_->path());
    selectInList({"s.kvr"});

    bool busyShown = false;
    bool checkingWhenCancelled = false;
    ModalScript script;
    script.then([&](QWidget* modal) {
        auto* dialog = qobject_cast<PasswordDialog*>(modal);
        KELVORA_REQUIRE_MODAL(dialog != nullptr, modal);
        typeInto(child<QLineEdit>(dialog, "edtPassword"), QStringLiteral("right"));
        // Return starts the check and comes back while it is still running, so the next lines see
        // the box in its busy state: bar visible, OK disabled, password not editable. Had the
        // check blocked the window, all this would be over by now.
        QTest::keyClick(child<QLineEdit>(dialog, "edtPassword"), Qt::Key_Return);
        busyShown = child<QProgressBar>(dialog, "barChecking")->isVisible() &&
                    !child<QPushButton>(dialog, "btnOk")->isEnabled() &&
                    child<QLineEdit>(dialog, "edtPassword")->isReadOnly();
        // Pressed while the derivation runs: served by the window at once.
        QTimer::singleShot(50, dialog, [dialog, &checkingWhenCancelled] {
            // The state is read before Escape is sent, because Escape ends the check. The timer
            // fires in the box's own event loop, after this script step has returned, and the box
            // is its context, so it is dropped if the box is already gone. The 50 ms are short
            // against the derivation.
            checkingWhenCancelled = dialog->checking();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    });
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(script.finished());
    QVERIFY(busyShown);
    QVERIFY(checkingWhenCancelled);
    QVERIFY(!window_->isBusy());
    // The cancelled check used the right password, yet no s.txt appears: a result that arrives
    // after the cancel must not start the unlock.
    QCOMPARE(entriesOf(work_->path()), QStringList({"s.kvr"}));
    // The cancelled check ends by itself and leaves no cancel behind.
    QTRY_COMPARE_WITH_TIMEOUT(kelvora::ProgressState::global().CancelFlag.load(), kelvora::ProgressState::Go,
                              BatchEndTimeoutMs);

    // Starts only once the cancel flag is back at Go. The flag is global, and a cancel left over
    // from the first attempt would stop this batch.
    ModalScript right;
    right.typeText(QStringLiteral("right"));
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    QVERIFY(right.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QCOMPARE(readFile(pathOf("s.txt")), QByteArray("strong content"));
}

// The password is checked against the first file before the batch starts, so a file with another
// password is found out only during the run. Files a and b share a password and c has its own,
// which puts the failure at the third of three.
void MainWindowTest::wrongPasswordForALaterFileEndsTheBatch() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pathOf(name), name);
    lockWithLibrary({pathOf("a.txt"), pathOf("b.txt")}, "first");
    lockWithLibrary({pathOf("c.txt")}, "other");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(QFile::remove(pathOf(name)));
    openWindowOn(work_->path());
    selectInList({"a.kvr", "b.kvr", "c.kvr"});

    ModalScript script;
    QString text;
    int unexpected = 0;
    script.typeText(QStringLiteral("first")).answerMessage(QMessageBox::Ok, &text).dismissUnexpected(&unexpected);
    QTest::mouseClick(child<QToolButton>(window_, "btnUnlock"), Qt::LeftButton);
    // finished() cannot be used here, since the steps kept ready for unexpected boxes stay unused.
    // When the password and the message have been answered, those 8 are what is left.
    QTRY_COMPARE(script.pending(), 8);
    QCOMPARE(text, QStringLiteral("Password Error! [%1]").arg(pathOf("c.kvr")));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTest::qWait(50);  // a failure box would show now; the message above was the report
    QCOMPARE(unexpected, 0);
    // The two files unlocked before the failure stay, and nothing is left of the third.
    QCOMPARE(entriesOf(work_->path()), QStringList({"a.kvr", "a.txt", "b.kvr", "b.txt", "c.kvr"}));
    QCOMPARE(readFile(pathOf("b.txt")), QByteArray("b.txt"));
}

// An empty oldKvr stands for "replaced": the new content depends on the encryption, so the test
// can only say that it is no longer the old one.
void MainWindowTest::existingOutputAsksOverwriteKeepBothOrSkip_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("oldKvr");  // what a.kvr holds afterwards: the old bytes, or changed
    QTest::newRow("overwrite") << "overwrite" << QStringList{"a.kvr", "a.txt"} << QByteArray();
    // The number goes before the extension, so the second file still ends in .kvr and can be
    // unlocked like any other.
    QTest::newRow("keep both") << "keepBoth" << QStringList{"a (2).kvr", "a.kvr", "a.txt"} << QByteArray("old");
    QTest::newRow("skip") << "skip" << QStringList{"a.kvr", "a.txt"} << QByteArray("old");
}

void MainWindowTest::existingOutputAsksOverwriteKeepBothOrSkip() {
    QFETCH(QString, answer);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, oldKvr);
    writeFile(pathOf("a.txt"), "new content");
    writeFile(pathOf("a.kvr"), "old");
    openWindowOn(work_->path());
    selectInList({"a.txt"});

    ModalScript script;
    QString question;
    // Two boxes appear in turn: the password box inside the click, then the question from the
    // running batch. The answer is looked up by the button's object name, so the row does not
    // depend on the wording.
    script.typeText(QStringLiteral("pw")).then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        KELVORA_REQUIRE_MODAL(box && box->objectName() == "conflictBox", modal);
        question = box->text();
        box->findChild<QAbstractButton*>(answer)->click();
    });
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    // Waits, unlike the tests with a password alone: the question is asked when the batch reaches
    // the file, which can be after the click has returned.
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY2(question.contains("a.kvr"), qPrintable(question));
    QCOMPARE(entriesOf(work_->path()), entries);
    // That a.kvr exists was shown by the comparison above, so a different content here really
    // means new content and not a missing file.
    if (oldKvr.isEmpty())
        QVERIFY(readFile(pathOf("a.kvr")) != "old");
    else
        QCOMPARE(readFile(pathOf("a.kvr")), oldKvr);
}

// All three outputs exist already, so without the tick box the question would come three times.
void MainWindowTest::applyToAllAnswersTheRestOfTheBatch() {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pathOf(name), name);
    for (const char* name : {"a.kvr", "b.kvr", "c.kvr"})
        writeFile(pathOf(name), "old");
    openWindowOn(work_->path());
    selectInList({"a.txt", "b.txt", "c.txt"});

    ModalScript script;
    int unexpected = 0;
    script.typeText(QStringLiteral("pw"))
        .then([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            KELVORA_REQUIRE_MODAL(box && box->objectName() == "conflictBox", modal);
            // The box has to be ticked before the button is pressed, because the press closes the
            // question and takes the tick along with the answer.
            box->checkBox()->setChecked(true);
            box->findChild<QAbstractButton*>("overwrite")->click();
        })
        .dismissUnexpected(&unexpected);
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    // 8 steps left and none counted as unexpected means that one question settled all three files.
    QCOMPARE(script.pending(), 8);
    QCOMPARE(unexpected, 0);  // asked once only
    for (const char* name : {"a.kvr", "b.kvr", "c.kvr"})
        QVERIFY2(readFile(pathOf(name)) != "old", name);
}

// The two rows differ in how the message starts, as locking puts a sentence of its own in front of
// the reason, and in what remains on the disk afterwards.
void MainWindowTest::failureEndingTheBatchIsToldAfterTheProgressWindowWent_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("textStart");  // %1: the file that could not be opened
    QTest::addColumn<QStringList>("entries");
    // Lock: the file before the failure stays locked, the one after is not
    // touched. Crush: the file before is gone, the failed one and the one
    // after are kept whole.
    QTest::newRow("lock") << "btnLockFile"
                          << "Could not lock \"%1\"" << QStringList{"a.kvr", "a.txt", "b.txt", "c.txt"};
    QTest::newRow("crush") << "btnFileMuller"
                           << "Cannot open file \"%1\". " << QStringList{"b.txt", "c.txt"};
}

void MainWindowTest::failureEndingTheBatchIsToldAfterTheProgressWindowWent() {
    QFETCH(QString, button);
    QFETCH(QString, textStart);
    QFETCH(QStringList, entries);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pathOf(name), name);
    openWindowOn(work_->path());
    selectInList({"a.txt", "b.txt", "c.txt"});
    // Blocks the middle file, so there is one file before the failure and one after it. The lock
    // lasts until the end of the test, well past the batch.
    HeldFile held(pathOf("b.txt"));
    QVERIFY(held.held());

    ModalScript script;
    QString text;
    bool processWindowGone = false;
    // First the password (lock) or the question (crush).
    if (button == "btnLockFile")
        script.typeText(QStringLiteral("pw"));
    else
        script.answerMessage(QMessageBox::Ok, nullptr);
    script.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        KELVORA_REQUIRE_MODAL(box != nullptr, modal);
        text = box->text();
        // Asked while the message is still up. After the batch the progress window is gone anyway,
        // so a check further down could not tell which of the two came first.
        processWindowGone = window_->processWindow() == nullptr;
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(child<QToolButton>(window_, qPrintable(button)), Qt::LeftButton);
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(processWindowGone);
    QVERIFY2(text.startsWith(textStart.arg(pathOf("b.txt"))), qPrintable(text));
    // Holds for both rows: the reason follows the sentence about locking, while for a crush it is
    // the start of the text.
    QVERIFY2(text.contains("Cannot open file"), qPrintable(text));
    QCOMPARE(entriesOf(work_->path()), entries);
    // The lock is still held at this point, but it is advisory: a plain read that does not ask for
    // it goes through.
    QCOMPARE(readFile(pathOf("b.txt")), QByteArray("b.txt"));
}

void MainWindowTest::startArgumentOfALockedFileAsksItsPassword() {
    writeFile(pathOf("doc.txt"), "the document");
    lockWithLibrary({pathOf("doc.txt")}, "pw");
    QVERIFY(QFile::remove(pathOf("doc.txt")));
    const QString before = QDir::currentPath();
    // A start argument without a path is looked up in the current folder, so that folder is
    // switched for the time the window opens. It is restored before the first check in this
    // function, so a failure there cannot leave later tests in a folder that is about to be
    // deleted.
    QDir::setCurrent(work_->path());

    ModalScript script;
    QString title;
    QString prompt;
    // Prepared before the window exists, because the password is asked as part of opening it and
    // no click sets it off.
    script.typeTextInto(QStringLiteral("pw"), &title, &prompt);
    openWindowOn(work_->path(), QStringLiteral("doc.kvr"));  // a bare name: the current folder
    QDir::setCurrent(before);
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase input file's password"));
    QCOMPARE(prompt, QStringLiteral("password:(Max length:16)"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    // Reads as empty until the file has been written, so this simply waits for the right content.
    QTRY_COMPARE(readFile(pathOf("doc.txt")), QByteArray("the document"));

    // A later activation does not ask again.
    int unexpected = 0;
    // The finished script is used again, now just to count boxes. Hiding, showing and activating
    // the window repeats the events of its first appearance; the argument must not be taken up a
    // second time.
    script.dismissUnexpected(&unexpected);
    window_->hide();
    window_->show();
    window_->activateWindow();
    QTest::qWait(50);
    QCOMPARE(unexpected, 0);
}

// The second file is there to show that the selection follows the argument and not simply the
// whole folder. No password box may open, as the file is not a locked one; the script would count
// it.
void MainWindowTest::startArgumentOfAnOrdinaryFileOpensItsFolderWithItSelected() {
    writeFile(pathOf("note.txt"), "plain");
    writeFile(pathOf("other.txt"), "plain");
    ModalScript script;
    int unexpected = 0;
    script.dismissUnexpected(&unexpected);
    openWindowOn(work_->path(), pathOf("note.txt"));
    QTRY_COMPARE(window_->browser()->selectedPaths(), QStringList({pathOf("note.txt")}));
    QTest::qWait(50);
    QCOMPARE(unexpected, 0);
    QVERIFY(!window_->isBusy());
}

// Clicks the batch commands during a running lock and expects no box, no second progress window
// and no change to the selected file.
void MainWindowTest::batchButtonsDoNothingWhileABatchRuns() {
    writeFile(pathOf("small.txt"), "small");
    startLongLock();
    // A guarded pointer, since the progress window is destroyed when its batch ends. Comparing it
    // after each click shows that the window was not replaced by another one.
    QPointer<kelvora::app::TfrmProcess> process = window_->processWindow();
    // Gives the commands a file they could work on. With nothing selected, a command that wrongly
    // ran would stop at the missing selection, and the test would prove less.
    selectInList({"small.txt"});
    ModalScript guard;
    int unexpected = 0;
    guard.dismissUnexpected(&unexpected);
    for (QToolButton* button :
         {child<QToolButton>(window_, "btnLockFile"), child<QToolButton>(window_, "btnUnlock"),
          child<QToolButton>(window_, "btnSelfUnlock"), child<QToolButton>(window_, "btnFileMuller")}) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(unexpected, 0);
        QCOMPARE(window_->processWindow(), process.data());
    }
    // The shortcut is a second way to the same command and has to be blocked like the button.
    child<QTreeView>(window_, "lv1")->setFocus();
    QTest::keySequence(child<QTreeView>(window_, "lv1"), QKeySequence(Qt::CTRL | Qt::Key_L));
    QCOMPARE(unexpected, 0);
    QVERIFY(QFileInfo::exists(pathOf("small.txt")));
    // The 1 GiB lock must be stopped here, as cleanup() fails when a batch is still running.
    QTest::mouseClick(child<QPushButton>(process, "btnCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
}

void MainWindowTest::cancelEndsTheBatchAndRemovesThePartialOutput() {
    startLongLock();
    QPointer<kelvora::app::TfrmProcess> process = window_->processWindow();
    QTRY_COMPARE(child<QListWidget>(process, "lstFile")->currentRow(), 0);  // the file in work is selected
    ModalScript guard;
    int unexpected = 0;
    guard.dismissUnexpected(&unexpected);
    QTest::mouseClick(child<QPushButton>(process, "btnCancel"), Qt::LeftButton);
    // Waits for the progress window to be destroyed, not merely hidden. Once that has happened the
    // main window must already count as idle, so the next check does not wait.
    QTRY_VERIFY(process.isNull());
    QVERIFY(!window_->isBusy());
    QTest::qWait(50);
    QCOMPARE(unexpected, 0);  // a cancel is no failure to report
    // The unfinished output has to be gone along with any helper file, and the source must remain.
    QCOMPARE(entriesOf(work_->path()), QStringList({"big.bin"}));
}

// Closing is asked twice in one batch. After No everything goes on as before, which the second
// question proves, since it appears only while a batch runs.
void MainWindowTest::closingDuringABatchAsksAndCancelsFirst() {
    startLongLock();
    closeAnswering(QMessageBox::No);
    QVERIFY(window_->isVisible());
    QVERIFY(window_->isBusy());

    closeAnswering(QMessageBox::Yes);
    // The window stays until the batch has really stopped. So the wait is for the window, and when
    // it has gone the batch must be over already; the checks that follow are therefore made
    // without waiting.
    QTRY_VERIFY(!window_->isVisible());
    QVERIFY(!window_->isBusy());
    QVERIFY(!kelvora::locked::BatchRunner::global().busy());
    QCOMPARE(entriesOf(work_->path()), QStringList({"big.bin"}));
}

// One name has an extension and one has none: "plan.doc" becomes "plan.run", while "notes" gets
// the ending added and becomes "notes.run". The folder is declined in the first box and must not
// appear among the files in work.
void MainWindowTest::selfUnlockMakesAProgramOfEachSelectedFile() {
    writeFile(pathOf("plan.doc"), sampleContent(20000, 'p'));
    writeFile(pathOf("notes"), "notes");
    QVERIFY(QDir(work_->path()).mkdir("folder"));
    openWindowOn(work_->path());
    selectInList({"folder", "notes", "plan.doc"});

    ModalScript script;
    QString title;
    script.answerMessage(QMessageBox::No, nullptr).typeTextInto(QStringLiteral("pw"), &title, nullptr);
    QTest::mouseClick(child<QToolButton>(window_, "btnSelfUnlock"), Qt::LeftButton);
    QVERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase set a password"));
    QVERIFY(window_->isBusy());
    QCOMPARE(processFiles(), QStringList({pathOf("notes"), pathOf("plan.doc")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathOf("plan.run")));
    QCOMPARE(entriesOf(work_->path()), QStringList({"folder", "notes", "notes.run", "plan.doc", "plan.run"}));
    const QFileInfo program(pathOf("plan.run"));
    // The executable bit has to be set on the output, otherwise the user could not simply start
    // it. Its size must exceed the 20000 bytes of the source.
    QVERIFY(program.isExecutable());
    QVERIFY(program.size() > 20000);
}

// The settings are written before the window opens and are not loaded by hand: opening the window
// has to be enough for them to take effect. The rest is the same flow as for the Linux programs,
// with another ending and another file format.
void MainWindowTest::selfUnlockMakesWindowsProgramsWhenTheSettingsSaySo() {
    writeFile(home_->file("Kelvora.ini"),
              "[COMMON]\nTempFilePath=" + tempFolder_.toUtf8() + "\nSelfUnlockTarget=windows\n");
    writeFile(pathOf("plan.doc"), sampleContent(20000, 'w'));
    openWindowOn(work_->path());
    selectInList({"plan.doc"});

    QCOMPARE(clickAndType(child<QToolButton>(window_, "btnSelfUnlock"), QStringLiteral("pw")).title,
             QStringLiteral("Plase set a password"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTRY_VERIFY(window_->browser()->listedPaths().contains(pathOf("plan.exe")));
    QCOMPARE(entriesOf(work_->path()), QStringList({"plan.doc", "plan.exe"}));
    QFile program(pathOf("plan.exe"));
    QVERIFY(program.open(QIODevice::ReadOnly));
    QCOMPARE(program.read(2), QByteArray("MZ"));  // a Windows program
}

// The class names are written with their namespaces, as the meta-object reports them. A dialog
// that is renamed has to be changed here as well.
void MainWindowTest::dialogButtonsOpenTheirWindows_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("windowClass");
    QTest::newRow("Key Box: its first password") << "btnKeySafe"
                                                 << "kelvora::app::TfrmPwd";
    QTest::newRow("Settings") << "btnSet"
                              << "kelvora::app::TfrmSeting";
    QTest::newRow("Help") << "btnHelp"
                          << "kelvora::app::TfrmHelp";
}

void MainWindowTest::dialogButtonsOpenTheirWindows() {
    QFETCH(QString, button);
    QFETCH(QString, windowClass);
    openWindowOn(work_->path());
    ModalScript script;
    QString shown;
    // Hiding ends a modal window's loop even where it refuses Escape (the
    // key box's password dialog).
    script.then([&](QWidget* modal) {
        shown = QString::fromLatin1(modal->metaObject()->className());
        modal->hide();
    });
    QTest::mouseClick(child<QToolBar>(window_, "tlb1")->findChild<QToolButton*>(button), Qt::LeftButton);
    QCOMPARE(shown, windowClass);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
}

// Goes through the question twice with the same selection, first with Enter alone and then with
// OK. The first pass has to leave the disk as it was, and the second then starts from the same
// files.
void MainWindowTest::crushAsksFirstAndDeletesOnlyOnOk() {
    writeFile(pathOf("a.txt"), sampleContent(5000, 'a'));
    writeFile(pathOf("b.txt"), sampleContent(9000, 'b'));
    QVERIFY(QDir(work_->path()).mkdir("folder"));
    openWindowOn(work_->path());
    selectInList({"folder", "a.txt", "b.txt"});

    // Enter answers the question with its default button, which must keep
    // the files; the names are there to read, under a warning.
    ModalScript enter;
    QString question;
    QString names;
    QString title = QStringLiteral("unset");
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    enter.then([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        KELVORA_REQUIRE_MODAL(box != nullptr, modal);
        question = box->text();
        names = box->informativeText();
        title = box->windowTitle();
        icon = box->icon();
        // The OK button carries its own text, so it is fetched by its role. The "&" marks the
        // letter that works with Alt.
        buttons << box->button(QMessageBox::Ok)->text() << box->button(QMessageBox::Cancel)->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(child<QToolButton>(window_, "btnFileMuller"), Qt::LeftButton);
    QVERIFY(enter.finished());
    QCOMPARE(question, QStringLiteral("Delete file,are you sure? Can not be restored!"));
    QCOMPARE(title, QString());
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QStringList({"&Crush", "Cancel"}));
    // The folder is selected too, but the crush command does not touch it, so the question must
    // not list it. A name missing here would mean a file deleted without having been announced.
    QVERIFY2(names.contains("a.txt") && names.contains("b.txt") && !names.contains("folder"), qPrintable(names));
    QVERIFY(!window_->isBusy());
    QCOMPARE(entriesOf(work_->path()), QStringList({"a.txt", "b.txt", "folder"}));

    // OK: the run goes on the worker thread; the click returns at once.
    ModalScript yes;
    yes.answerMessage(QMessageBox::Ok, nullptr);
    QTest::mouseClick(child<QToolButton>(window_, "btnFileMuller"), Qt::LeftButton);
    QVERIFY(yes.finished());
    // Checked right after the click, before the event loop runs again, to show that the deletion
    // did not happen inside the click itself.
    QVERIFY(window_->isBusy());
    QCOMPARE(processFiles(), QStringList({pathOf("a.txt"), pathOf("b.txt")}));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QCOMPARE(entriesOf(work_->path()), QStringList({"folder"}));
    QCOMPARE(window_->lastSummary(), QStringLiteral("2 files crushed"));
    QTRY_COMPARE(window_->browser()->listedPaths(), QStringList({pathOf("folder")}));
}

// A file with another name (hard link) shares its content: crushing it
// would leave that name holding noise, so the user is asked; "Cancel" keeps
// the file whole and the run goes on with the next one.
void MainWindowTest::crushAsksBeforeDestroyingOtherHardLinks() {
    writeFile(pathOf("shared.txt"), sampleContent(5000, 's'));
    writeFile(pathOf("plain.txt"), sampleContent(5000, 'p'));
    // The second name is the work folder's path with a suffix, so it lies beside the folder and
    // not in it. There it shares the file system, which a hard link requires, and stays out of the
    // folder's list. It is not removed with the folder either, hence the removal at the end of the
    // test.
    const QString other = work_->path() + QStringLiteral(".other-name");
    QCOMPARE(::link(QFile::encodeName(pathOf("shared.txt")).constData(), QFile::encodeName(other).constData()), 0);
    openWindowOn(work_->path());
    selectInList({"plain.txt", "shared.txt"});

    ModalScript script;
    QString linkQuestion;
    // The first answer confirms the crush as a whole, the second declines the file with the extra
    // name. Both questions come before the click returns.
    script.answerMessage(QMessageBox::Ok, nullptr).answerMessage(QMessageBox::Cancel, &linkQuestion);
    QTest::mouseClick(child<QToolButton>(window_, "btnFileMuller"), Qt::LeftButton);
    QVERIFY(script.finished());
    QVERIFY2(linkQuestion.contains(QStringLiteral("1 other name(s) (hard links)")), qPrintable(linkQuestion));
    QTRY_COMPARE(entriesOf(work_->path()), QStringList({"shared.txt"}));
    QTRY_VERIFY(window_->processWindow() == nullptr);
    // The full content is compared, since a file that was overwritten but not deleted would still
    // be listed under its name.
    QCOMPARE(readFile(pathOf("shared.txt")), sampleContent(5000, 's'));
    QFile::remove(other);
}

void MainWindowTest::closingDuringACrushStopsTheRunFirst() {
    startLongCrush();
    // Closing asks, like any batch; Yes stops the run after the file in work.
    closeAnswering(QMessageBox::Yes);
    // A crush cannot be undone halfway, so the window waits for the current file instead of
    // dropping it. Once the window has gone, the run must be over.
    QTRY_VERIFY(!window_->isVisible());
    QVERIFY(!window_->isBusy());
    // The file in work is still deleted; the run goes no further.
    QCOMPARE(entriesOf(work_->path()), QStringList({"b.bin"}));
    // The file behind the one in work must be whole, not just present: a run that went on a little
    // would already have overwritten part of it.
    QCOMPARE(readFile(pathOf("b.bin")), sampleContent(1000, 'b'));
}

// The desktop's Cancel cuts short only the file in work: the rest of the
// confirmed selection is still crushed, and the end says so, with how far
// the overwriting of the deleted file got. The caption tells the pass.
void MainWindowTest::crushCancelCutsShortTheFileInWork() {
    startLongCrush();
    QPointer<kelvora::app::TfrmProcess> process = window_->processWindow();
    // Waits for the caption, as it is set only after the work has begun. The pattern accepts any
    // of the three passes, because the test cannot know which one it meets.
    QTRY_VERIFY(QRegularExpression(QStringLiteral("^Overwriting: pass [1-3] of 3$"))
                    .match(child<QLabel>(process, "lblTip")->text())
                    .hasMatch());
    // Cancel once a fifth is written (past 2^31 / 100 bytes: no 32-bit
    // arithmetic may spoil the figure); the report must say at least that.
    kelvora::ProgressState& progress = kelvora::ProgressState::global();
    // Gives the progress as a whole percentage, or 0 while the total is unknown, which also avoids
    // a division by zero. The multiplication comes first and needs 64 bits: 30,000,000 bytes times
    // 100 is 3,000,000,000, more than the 2,147,483,647 a 32-bit int can hold.
    const auto share = [&progress] {
        const std::int64_t total = progress.BytesTotal.load();
        return total > 0 ? std::int64_t{progress.BytesDone.load()} * 100 / total : 0;
    };
    // Minus one means that Cancel has not been pressed yet. Afterwards it holds the percentage at
    // the press, which is also the least the report may name.
    std::int64_t cancelledAt = -1;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The timer keeps firing until the test ends, so the first condition makes sure that
        // Cancel is pressed once. The percentage is taken before the press; taken afterwards it
        // could be higher than the figure in the report.
        if (cancelledAt >= 0 || share() < 20) return;
        cancelledAt = share();
        child<QPushButton>(process, "btnCancel")->click();
    });
    ModalScript report;
    QString text;
    report.answerMessage(QMessageBox::Ok, &text);
    // Started last, when the script for the report is ready. From here on the waiting line below
    // runs the event loop, and both the timer and the report box are served from it.
    watch.start(1);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QTRY_VERIFY(report.finished());
    QCOMPARE(entriesOf(work_->path()), QStringList());
    // The percentage must lie between 1 and 99, without a leading zero: 0 would contradict the 20
    // percent waited for, and 100 would not be cut short. The remaining file is counted separately
    // as crushed in full.
    const QRegularExpression expected(QStringLiteral(
        "^The overwriting of \"a\\.bin\" was cut short at ([1-9][0-9]?) % and the file deleted; 1 file after "
        "it crushed in full\\.$"));
    const QRegularExpressionMatch match = expected.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text));
    QVERIFY2(match.captured(1).toInt() >= cancelledAt, qPrintable(text));
    // The summary repeats the report after a prefix, with a small first letter. mid(3) drops
    // "The", so "The overwriting of ..." becomes "Cancelled: the overwriting of ...".
    QCOMPARE(window_->lastSummary(), QStringLiteral("Cancelled: the") + text.mid(3));
    QVERIFY(!window_->lastSummary().contains(QStringLiteral("2 files crushed")));
}

// --- what a batch shows while it runs and when it ends ----------------------

void MainWindowTest::progressWindowShowsCountOverallBarSpeedAndTimeLeft() {
    startLongLock();
    kelvora::app::TfrmProcess* process = window_->processWindow();
    QTRY_COMPARE(child<QLabel>(process, "lblCount")->text(), QStringLiteral("File 1 of 1"));
    QTRY_VERIFY(child<QProgressBar>(process, "gAll")->value() > 0);
    QTRY_VERIFY(child<QLabel>(process, "lblSpeed")->text().contains(QStringLiteral("/s, ")));
    // Belongs to the same text as the line above, which has already waited for it to be filled in.
    QVERIFY(child<QLabel>(process, "lblSpeed")->text().endsWith(QStringLiteral(" left")));
    // While busy the batch commands look disabled, everywhere they appear.
    for (QToolButton* button :
         {child<QToolButton>(window_, "btnLockFile"), child<QToolButton>(window_, "btnUnlock"),
          child<QToolButton>(window_, "btnSelfUnlock"), child<QToolButton>(window_, "btnFileMuller")})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    // The key box does not start a batch and stays available. This also shows that the commands
    // were disabled one by one and not the toolbar as a whole.
    QVERIFY(child<QToolButton>(window_, "btnKeySafe")->isEnabled());
    // The menu is built anew at each call and reflects the state at that moment, so it has to be
    // built while the batch runs. The caller owns it, hence the smart pointer.
    std::unique_ptr<QMenu> menu(window_->buildListMenu());
    QVERIFY(!menu->findChild<QAction*>("menuLock")->isEnabled());
    QTest::mouseClick(child<QPushButton>(process, "btnCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(child<QToolButton>(window_, "btnLockFile")->isEnabled());
    QCOMPARE(window_->lastSummary(), QStringLiteral("Cancelled: 0 files locked"));
}

void MainWindowTest::endOfBatchSelectsNewFilesSumsUpAndNotifies_data() {
    QTest::addColumn<bool>("windowActive");
    QTest::newRow("window active: no notification") << true;
    QTest::newRow("window inactive: notification") << false;
}

// Runs the same batch with the window in front and with another window in front. Summary and
// selection must come out alike; only the notification differs.
void MainWindowTest::endOfBatchSelectsNewFilesSumsUpAndNotifies() {
    QFETCH(bool, windowActive);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        writeFile(pathOf(name), name);
    QFile big(pathOf("d.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 268,435,456 bytes, shorter than the file for the cancel tests because this batch has to run
    // to its end within the time allowed.
    QVERIFY(big.resize(qint64(256) << 20));  // sparse: time to settle the activation meanwhile
    big.close();
    openWindowOn(work_->path());
    QStringList notes;
    window_->notifyAfterMs = 0;
    // Takes the place of the desktop notification, so the test can read what would be shown. Title
    // and text are joined with ": ", the form the expected value below has.
    window_->notifier = [&notes](const QString& title, const QString& text) { notes << title + ": " + text; };
    selectInList({"a.txt", "b.txt", "c.txt", "d.bin"});
    QWidget other;
    ModalScript script;
    script.typeText(QStringLiteral("secret"));
    QTest::mouseClick(child<QToolButton>(window_, "btnLockFile"), Qt::LeftButton);
    QVERIFY(window_->isBusy());
    if (windowActive) {
        window_->activateWindow();
        QTRY_VERIFY(window_->isActiveWindow());
    } else {
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!window_->isActiveWindow());
    }
    // Confirms that the activation was settled before the batch ended. Had it ended earlier, the
    // row would be testing whichever window was active at that moment.
    QVERIFY(window_->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QCOMPARE(window_->lastSummary(), QStringLiteral("4 files locked"));
    // The sources were selected at the start. At the end the selection has moved to the new files,
    // in the order of the list.
    QTRY_COMPARE(window_->browser()->selectedPaths(),
                 QStringList({pathOf("a.kvr"), pathOf("b.kvr"), pathOf("c.kvr"), pathOf("d.kvr")}));
    QCOMPARE(notes, windowActive ? QStringList() : QStringList({"Kelvora: 4 files locked"}));
}

// --- navigation -------------------------------------------------------------

void MainWindowTest::placesPathBarAndNameColumn() {
    writeFile(pathOf("a-very-long-name-that-does-not-fit-into-the-name-column-of-the-list-at-all.txt"), "x");
    QVERIFY(QDir(work_->path()).mkdir("sub"));
    openWindowOn(work_->path());
    kelvora::app::FileBrowser* browser = window_->browser();
    QCOMPARE(child<QListWidget>(browser, "lstPlaces")->item(0)->text(), QStringLiteral("Home"));
    // The entry shows a name to the user and keeps the path it leads to as item data.
    QCOMPARE(child<QListWidget>(browser, "lstPlaces")->item(0)->data(Qt::UserRole).toString(), QDir::homePath());
    QCOMPARE(child<QLineEdit>(browser, "edtPath")->text(), QDir(work_->path()).absolutePath());
    child<QLineEdit>(browser, "edtPath")->setText(pathOf("sub"));
    QTest::keyClick(child<QLineEdit>(browser, "edtPath"), Qt::Key_Return);
    QTRY_COMPARE(browser->currentFolder(), pathOf("sub"));
    // No such folder: the typed path stays, selected, with the reason under
    // it; Escape gives back the folder shown.
    child<QLineEdit>(browser, "edtPath")->setText(pathOf("missing"));
    QTest::keyClick(child<QLineEdit>(browser, "edtPath"), Qt::Key_Return);
    QCOMPARE(child<QLineEdit>(browser, "edtPath")->text(), pathOf("missing"));
    QCOMPARE(child<QLineEdit>(browser, "edtPath")->selectedText(), pathOf("missing"));
    QVERIFY(child<QLabel>(browser, "lblPathError")->isVisible());
    QCOMPARE(
        child<QLabel>(browser, "lblPathError")->text(),
        QStringLiteral("There is no folder \"%1\". Correct the path and press Enter, or Esc.").arg(pathOf("missing")));
    // The wrong path must not change the folder shown. Escape has something to go back to only
    // because of this.
    QCOMPARE(browser->currentFolder(), pathOf("sub"));
    QTest::keyClick(child<QLineEdit>(browser, "edtPath"), Qt::Key_Escape);
    QCOMPARE(child<QLineEdit>(browser, "edtPath")->text(), pathOf("sub"));
    QVERIFY(!child<QLabel>(browser, "lblPathError")->isVisible());
    // A view receives its mouse events in the viewport, and visualItemRect() gives its rectangle
    // in the same coordinates, so the centre can be used as it is.
    QTest::mouseClick(child<QListWidget>(browser, "lstPlaces")->viewport(), Qt::LeftButton, {},
                      child<QListWidget>(browser, "lstPlaces")
                          ->visualItemRect(child<QListWidget>(browser, "lstPlaces")->item(0))
                          .center());
    QTRY_COMPARE(browser->currentFolder(), QDir::homePath());
    // With the middle left out, a long name keeps its beginning and its extension visible. The
    // first column takes the space that is left over, so it has to be wider than the second.
    QCOMPARE(child<QTreeView>(window_, "lv1")->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(child<QTreeView>(window_, "lv1")->header()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(child<QTreeView>(window_, "lv1")->header()->sectionSize(0) >
            child<QTreeView>(window_, "lv1")->header()->sectionSize(1));
}

// Opens three windows in turn. The second must come back with the folder and size of the first;
// the third must cope with a place that does not fit the screen.
void MainWindowTest::windowRemembersItsPlaceAndFitsTheScreen() {
    QVERIFY(QDir(work_->path()).mkdir("sub"));
    openWindowOn(pathOf("sub"));
    const QByteArray ini = readFile(home_->file("Kelvora.ini"));
    const QRect available = window_->screen()->availableGeometry();
    window_->resize(640, 420);
    // Lets the window handle the change of size before it is closed and its place is written down.
    QTest::qWait(20);
    QVERIFY(window_->close());
    // The place goes to a file of its own. The settings file may be edited by hand, and the next
    // line checks that closing the window leaves it byte for byte as it was.
    QVERIFY(QFileInfo::exists(home_->file("KelvoraWindow.ini")));
    QCOMPARE(readFile(home_->file("Kelvora.ini")), ini);  // its keys are not touched

    // Opened without a start argument and without showFolder(), so the folder can come only from
    // what the last window stored.
    window_ = std::make_unique<TfrmMain>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_COMPARE(window_->browser()->currentFolder(), pathOf("sub"));
    QCOMPARE(window_->size(), QSize(640, 420));

    // Remembered from a bigger screen (or a bigger scale): fitted inside.
    window_->setGeometry(QRect(available.topLeft() + QPoint(300, 200), available.size() * 2));
    QVERIFY(window_->close());
    window_ = std::make_unique<TfrmMain>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The check uses the frame's geometry, so that the caption, by which the window is moved, lies
    // on the screen too. On failure the message gives the place and size found.
    QTRY_VERIFY2(available.contains(window_->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                              .arg(window_->frameGeometry().x())
                                                                              .arg(window_->frameGeometry().y())
                                                                              .arg(window_->frameGeometry().width())
                                                                              .arg(window_->frameGeometry().height())));
}

// --- direct handling --------------------------------------------------------

void MainWindowTest::doubleClickOnALockedFileUnlocksIt() {
    writeFile(pathOf("x.txt"), "double");
    lockWithLibrary({pathOf("x.txt")}, "right");
    QVERIFY(QFile::remove(pathOf("x.txt")));
    openWindowOn(work_->path());
    ModalScript script;
    QString title;
    script.typeTextInto(QStringLiteral("right"), &title, nullptr);
    // The locked file is the sole entry, since its source was removed before the window opened, so
    // row 0 is the right one.
    const QModelIndex index =
        child<QTreeView>(window_, "lv1")->model()->index(0, 0, child<QTreeView>(window_, "lv1")->rootIndex());
    const QPoint at = child<QTreeView>(window_, "lv1")->visualRect(index).center();
    // The mouse events go to the viewport, because that is where an item view takes them and where
    // visualRect() counts from. A single click comes first, as it does when a user double-clicks.
    QTest::mouseClick(child<QTreeView>(window_, "lv1")->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(child<QTreeView>(window_, "lv1")->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase input file's password"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QCOMPARE(readFile(pathOf("x.txt")), QByteArray("double"));
}

// Builds the menu directly instead of opening it on the screen, where it would block the test.
// Triggering its actions then starts the same flows as the toolbar.
void MainWindowTest::contextMenuOffersTheCommands() {
    writeFile(pathOf("a.txt"), "menu");
    openWindowOn(work_->path());
    selectInList({"a.txt"});
    QString opened;
    // Takes the place of the call that would open the desktop's file manager and notes the folder
    // it was given.
    window_->folderOpener = [&opened](const QString& folder) { opened = folder; };
    std::unique_ptr<QMenu> menu(window_->buildListMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    QCOMPARE(texts, QStringList({"Lock", "Unlock", "Self Unlock", "Crush", "Lock Folder", "Crush Folder",
                                 "Open containing folder"}));
    // With no folder selected, the folder entries have nothing to work on.
    QVERIFY(!menu->findChild<QAction*>("menuLockFolder")->isEnabled());
    QVERIFY(!menu->findChild<QAction*>("menuCrushFolder")->isEnabled());
    menu->findChild<QAction*>("menuOpenFolder")->trigger();
    QCOMPARE(opened, QDir(work_->path()).absolutePath());
    ModalScript script;
    script.typeText(QStringLiteral("secret"));
    // Like a click on the toolbar, this returns once the password box has been answered, so the
    // script must be finished here.
    menu->findChild<QAction*>("menuLock")->trigger();
    QVERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(QFileInfo::exists(pathOf("a.kvr")));
}

void MainWindowTest::droppedFilesAreLockedOrUnlocked() {
    writeFile(pathOf("a.txt"), "dropped");
    openWindowOn(work_->path());
    // Drops `file` on the window, types the password into the box that
    // opens, waits for the batch to end and returns the box's title.
    const auto dropAndType = [this](const QString& file) {
        // The function returns a value, so the QVERIFY macros cannot be used in it. A failure
        // comes back as text in place of the title, and the comparison at the call then shows what
        // went wrong.
        ModalScript script;
        QString title;
        script.typeTextInto(QStringLiteral("secret"), &title, nullptr);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = window_->rect().center();
        // A drop is offered before it is made: the window has to accept the drag as it enters, and
        // a refusal ends the attempt here. The data object is shared by both events and must
        // outlive them.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &enter);
        if (!enter.isAccepted()) return QStringLiteral("drop refused");
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &dropped);
        // Waits for the box, since it may open only after the drop has been handled.
        if (!QTest::qWaitFor([&script] { return script.finished(); })) return QStringLiteral("no password box");
        if (!QTest::qWaitFor([this] { return !window_->isBusy(); }, BatchEndTimeoutMs))
            return QStringLiteral("batch still running");
        return title;
    };
    QCOMPARE(dropAndType(pathOf("a.txt")), QStringLiteral("Plase set a password"));
    // Removes the source so that unlocking can write it again without asking; the content read at
    // the end is then certain to come from the locked file.
    QVERIFY(QFile::remove(pathOf("a.txt")));

    // Nothing but the kind of file differs from the first drop. The title shows which way the
    // window chose: setting a new password or asking for an existing one.
    QCOMPARE(dropAndType(pathOf("a.kvr")), QStringLiteral("Plase input file's password"));
    QCOMPARE(readFile(pathOf("a.txt")), QByteArray("dropped"));
}

void MainWindowTest::lockOnStartAsksAndLocks() {
    writeFile(pathOf("a.txt"), "start");
    // Does not use openWindowOn(), because the files have to be handed over before the window is
    // shown.
    window_ = std::make_unique<TfrmMain>();
    window_->lockOnStart({pathOf("a.txt")});
    ModalScript script;
    // The script is ready before show(), since the password box follows the appearance of the
    // window and nothing is clicked.
    script.typeText(QStringLiteral("secret"));
    window_->show();
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(QFileInfo::exists(pathOf("a.kvr")));
    // No folder was given, so the window has to take it from the file it was handed.
    QTRY_COMPARE(window_->browser()->currentFolder(), QDir(work_->path()).absolutePath());
}

// Supplies main() with the application object the widgets need. The .moc file has to be included
// below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
