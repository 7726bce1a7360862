// The main window's folder tree and file list with what real folders hold:
// names that are not UTF-8 or hold a line break, folders that cannot be
// read, folders outside the home folder, and folders of thousands of files
// whose list is read again after a batch.

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include "tests/support/Widgets.h"

#include "GuiTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/common/FilePaths.h"
#include "app/main/FileBrowser.h"
#include "app/main/TfrmMain.h"
#include "core/config/SysConfig.h"

using kelvora::app::bytesOfPath;
using kelvora::app::pathFromBytes;
using kelvora::app::TfrmMain;
using namespace kelvora::guitest;
using kelvora::testing::child;

namespace {

constexpr int BatchEndTimeoutMs = 60000;

// Files named by their bytes, which Qt's own file classes cannot reach.
void writeBytes(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    QVERIFY(out.good());
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

class FileListTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pathsKeepBytesThatAreNotUtf8_data();
    void pathsKeepBytesThatAreNotUtf8();
    void nameThatIsNotUtf8IsListedLockedAndUnlocked();
    void droppedNameThatIsNotUtf8IsLocked();
    void lineBreakInANameShowsOnOneLine();
    void statusBarForgetsTheFileOfTheFolderLeft();
    void folderThatCannotBeReadSaysWhy();
    void treeOutsideTheHomeFolderIsSorted();
    void batchEndKeepsScrollAndSelectsTheOutputs();

private:
    void openWindowOn(const QString& folder);
    // Types `password` (twice where asked) into the password box that the
    // click on `button` opens, and waits for the batch to end.
    void runBatch(const char* button, const QString& password);
    void selectPaths(const QStringList& paths);
    std::string raw(const std::string& name) const { return bytesOfPath(work_->path()) + "/" + name; }

    std::unique_ptr<TemporaryHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<TfrmMain> window_;
};

void FileListTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    home_ = std::make_unique<TemporaryHome>();
    QVERIFY(QDir().mkpath(home_->file("tmp")));
    writeBytes(bytesOfPath(home_->file("Kelvora.ini")), "[COMMON]\nTempFilePath=" + bytesOfPath(home_->file("tmp")));
    kelvora::config::LoadSysConfig();
}

void FileListTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
}

void FileListTest::cleanup() {
    window_.reset();
    // QTemporaryDir cannot reach names that are not UTF-8.
    std::error_code error;
    std::filesystem::remove_all(bytesOfPath(work_->path()), error);
    work_.reset();
}

void FileListTest::openWindowOn(const QString& folder) {
    window_ = std::make_unique<TfrmMain>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->browser()->showFolder(folder);
    QTRY_COMPARE(window_->browser()->currentFolder(), folder);
    QTRY_VERIFY(!window_->browser()->listLoading());
}

void FileListTest::runBatch(const char* button, const QString& password) {
    ModalScript script;
    script.typeText(password);
    QTest::mouseClick(child<QToolButton>(window_, button), Qt::LeftButton);
    QVERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
}

void FileListTest::selectPaths(const QStringList& paths) {
    auto* list = child<QTreeView>(window_, "lv1");
    list->clearSelection();
    const QStringList listed = window_->browser()->listedPaths();
    for (const QString& path : paths) {
        const int row = static_cast<int>(listed.indexOf(path));
        QVERIFY2(row >= 0, qPrintable(kelvora::app::displayPath(path)));
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void FileListTest::pathsKeepBytesThatAreNotUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << QByteArray("/tmp/caf\xC3\xA9 \xF0\x9F\x94\x92.txt")
                           << QString::fromUtf8("/tmp/café 🔒.txt");
    QTest::newRow("Latin-1 byte") << QByteArray("/tmp/bad-\xFF.txt") << QString::fromUtf8("/tmp/bad-\uFFFD.txt");
    QTest::newRow("cut sequence") << QByteArray("a\xE2\x82") << QString::fromUtf8("a\uFFFD\uFFFD");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << QString::fromUtf8("\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << QString::fromUtf8("\uFFFD\uFFFD\uFFFD");
    QTest::newRow("line break") << QByteArray("two\nlines") << QString::fromUtf8("two\u21B5lines");
    QTest::newRow("tab") << QByteArray("a\tb") << QString::fromUtf8("a\uFFFDb");
}

// Every byte string comes back as it went in; what is shown is one line.
void FileListTest::pathsKeepBytesThatAreNotUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const std::string original = bytes.toStdString();
    const QString path = pathFromBytes(original);
    QCOMPARE(bytesOfPath(path), original);
    QCOMPARE(kelvora::app::displayPath(path), shown);
    QCOMPARE(kelvora::app::hasEscapedBytes(path), QString::fromUtf8(bytes).contains(QChar(0xFFFD)));
}

// The whole road of a file named in Latin-1: listed, locked into a ".kvr"
// of the same bytes, and unlocked back.
void FileListTest::nameThatIsNotUtf8IsListedLockedAndUnlocked() {
    const std::string source = raw("bad-\xFF.txt");
    writeBytes(source, "latin-1 named");
    openWindowOn(work_->path());
    const QString path = pathFromBytes(source);
    QCOMPARE(window_->browser()->listedPaths(), QStringList({path}));
    auto* list = child<QTreeView>(window_, "lv1");
    QCOMPARE(list->model()->index(0, 0).data().toString(), QString::fromUtf8("bad-\uFFFD.txt"));

    selectPaths({path});
    QCOMPARE(child<QStatusBar>(window_, "stat1")->findChild<QLabel*>("statusPath")->text(),
             kelvora::app::displayPath(path));
    runBatch("btnLockFile", QStringLiteral("secret"));
    QVERIFY(exists(raw("bad-\xFF.kvr")));
    QCOMPARE(window_->lastSummary(), QStringLiteral("1 file locked"));
    QTRY_COMPARE(window_->browser()->selectedPaths(), QStringList({pathFromBytes(raw("bad-\xFF.kvr"))}));

    QCOMPARE(::unlink(source.c_str()), 0);
    runBatch("btnUnlock", QStringLiteral("secret"));
    QCOMPARE(readBytes(source), std::string("latin-1 named"));
    QTRY_VERIFY(window_->browser()->listedPaths().contains(path));
}

void FileListTest::droppedNameThatIsNotUtf8IsLocked() {
    writeBytes(raw("dropped-\xE9.txt"), "dropped");
    openWindowOn(work_->path());
    // As a file manager sends it: the name's bytes percent-encoded.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 QUrl::fromLocalFile(work_->path()).toEncoded() + "/dropped-%E9.txt\r\n");
    const QPoint at = window_->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    ModalScript script;
    script.typeText(QStringLiteral("pw"));
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    QTRY_VERIFY(script.finished());
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(exists(raw("dropped-\xE9.kvr")));
}

void FileListTest::lineBreakInANameShowsOnOneLine() {
    writeBytes(raw("two\nlines.txt"), "x");
    writeBytes(raw("plain.txt"), "y");
    openWindowOn(work_->path());
    auto* list = child<QTreeView>(window_, "lv1");
    const QString shown = list->model()->index(1, 0).data().toString();
    QCOMPARE(shown, QString::fromUtf8("two\u21B5lines.txt"));
    QCOMPARE(list->visualRect(list->model()->index(1, 0)).height(),
             list->visualRect(list->model()->index(0, 0)).height());
    selectPaths({pathFromBytes(raw("two\nlines.txt"))});
    auto* status = child<QStatusBar>(window_, "stat1");
    QVERIFY(!status->findChild<QLabel*>("statusPath")->text().contains(QLatin1Char('\n')));
    QVERIFY(status->height() < 2 * status->fontMetrics().height() + 12);
}

void FileListTest::statusBarForgetsTheFileOfTheFolderLeft() {
    QVERIFY(QDir(work_->path()).mkdir("other"));
    writeBytes(raw("a.txt"), "a");
    openWindowOn(work_->path());
    selectPaths({work_->filePath("a.txt")});
    auto* panel = child<QStatusBar>(window_, "stat1")->findChild<QLabel*>("statusPath");
    QCOMPARE(panel->text(), work_->filePath("a.txt"));
    window_->browser()->showFolder(work_->filePath("other"));
    QTRY_COMPARE(panel->text(), QString());
}

// A folder that cannot be read says so over the list instead of showing an
// empty list. (Made unreadable by removing it while it is shown: the tests
// may run as root, who reads any folder. Its name is not UTF-8, so that the
// tree, which cannot show it, does not move the list elsewhere meanwhile.)
void FileListTest::folderThatCannotBeReadSaysWhy() {
    const std::string folder = raw("gone-\xFF");
    QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
    const QString gone = pathFromBytes(folder);
    openWindowOn(gone);
    QCOMPARE(window_->browser()->listMessage(), QString());
    QCOMPARE(::rmdir(folder.c_str()), 0);
    QTest::keyClick(window_.get(), Qt::Key_F5);
    QTRY_COMPARE(window_->browser()->listMessage(),
                 QStringLiteral("The folder \"%1\" cannot be read: No such file or directory.")
                     .arg(kelvora::app::displayPath(gone)));
    QVERIFY(child<QLabel>(window_, "lblListMessage")->isVisible());
    QCOMPARE(child<QTreeView>(window_, "lv1")->accessibleDescription(), window_->browser()->listMessage());
    window_->browser()->showFolder(work_->path());
    QTRY_COMPARE(window_->browser()->listMessage(), QString());
}

// Outside the home folder the tree is rooted at "/"; its folders are sorted
// there as well.
void FileListTest::treeOutsideTheHomeFolderIsSorted() {
    QVERIFY(!work_->path().startsWith(QDir::homePath() + QLatin1Char('/')));
    const QStringList names = {"zeta", "alpha", "mid", "beta", "delta", "gamma"};
    for (const QString& name : names)
        QVERIFY(QDir(work_->path()).mkpath(QStringLiteral("t/") + name));
    const QString top = work_->filePath("t");
    openWindowOn(top);
    auto* tree = child<QTreeView>(window_, "tv1");
    const auto* model = qobject_cast<const QFileSystemModel*>(tree->model());
    QVERIFY(model);
    const QModelIndex folder = model->index(top);
    tree->expand(folder);
    const auto shownOrder = [&] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(folder); ++row)
            shown << model->index(row, 0, folder).data().toString();
        return shown;
    };
    QTRY_COMPARE(shownOrder(), QStringList({"alpha", "beta", "delta", "gamma", "mid", "zeta"}));
}

// After a batch over thousands of files, the list is read again without
// moving: the entry at the top stays at the top, and the new files are
// selected.
void FileListTest::batchEndKeepsScrollAndSelectsTheOutputs() {
    for (int i = 0; i < 2000; ++i)
        writeBytes(raw(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')).toStdString()), "x");
    openWindowOn(work_->path());
    auto* list = child<QTreeView>(window_, "lv1");
    const QString top = work_->filePath("f0600.txt");
    list->scrollTo(list->model()->index(600, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(window_->browser()->listedPaths().indexOf(top), 600);
    QStringList chosen;
    QStringList outputs;
    for (int i = 620; i < 660; ++i) {
        chosen << work_->filePath(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
        outputs << work_->filePath(QStringLiteral("f%1.kvr").arg(i, 4, 10, QLatin1Char('0')));
    }
    selectPaths(chosen);
    list->scrollTo(list->model()->index(600, 0), QAbstractItemView::PositionAtTop);
    const auto topEntry = [&] {
        const QModelIndex index = list->indexAt(QPoint(1, 1));
        return window_->browser()->listedPaths().value(index.row());
    };
    QCOMPARE(topEntry(), top);

    runBatch("btnLockFile", QStringLiteral("pw"));
    QTRY_COMPARE(window_->browser()->selectedPaths(), outputs);
    QCOMPARE(window_->browser()->listedPaths().size(), 2040);
    QCOMPARE(topEntry(), top);
}

QTEST_MAIN(FileListTest)
#include "FileListTest.moc"
