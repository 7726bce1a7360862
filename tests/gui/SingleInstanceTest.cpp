// One window per session: a second start of the real program hands its
// request to the window that runs here, which serves it once it is free.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#include "GuiTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/common/SingleInstance.h"
#include "app/main/FileBrowser.h"
#include "app/main/TfrmMain.h"
#include "core/config/SysConfig.h"
#include "core/locked/Batch.h"
#include "core/locked/LockWorker.h"

using kelvora::app::SingleInstance;
using kelvora::app::TfrmMain;
using namespace kelvora::guitest;

namespace {

// QTRY_VERIFY_WITH_TIMEOUT polls, so this bound is waited out in full just when a batch never
// ends; a quick batch costs only its own time.
constexpr int BatchEndTimeoutMs = 60000;

// A failed QVERIFY or QCOMPARE leaves this helper alone: the test is marked as failed, but its
// caller runs on. The file is closed on return, so another process can read the whole content from
// then on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file that is missing or can't be opened reads as empty, so a comparison with real content
// fails there without a separate existence check.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A socket file that nobody listens on, as a Kelvora killed with -9 leaves.
bool makeStaleSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must be shorter than the array, since the zero-filled address has to keep at least
    // one zero after it. With an array of 108 bytes, 107 fit and 108 are refused.
    if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file. With no listen, and with the descriptor closed right after,
    // the name stays on disk but a connection to it is refused.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) ::close(fd);
    return bound && QFile::exists(path);
}

}  // namespace

// The running window lives in this process; the later start is a real child process or a direct
// call. Tests call listen() themselves instead of init() doing it, because some need files, or a
// stale socket, in place first.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void socketLiesInAPrivateFolder();
    void secondStartHandsItsFileToTheRunningWindow();
    void secondStartHandsOverFilesToLock();
    void requestWaitsUntilTheWindowIsFree();
    void socketLeftByADeadKelvoraIsTakenOver();

private:
    void listen();
    // Starts the real program with `arguments` in the work folder, as the
    // file manager does while this test's window runs; its exit code.
    int startSecond(const QStringList& arguments);

    // Stays for the whole run: XDG_RUNTIME_DIR points here, and child processes inherit that
    // variable, so both sides work out their socket path from the same folder.
    QTemporaryDir runtime_;
    std::unique_ptr<TemporaryHome> home_;
    // New for every test, so that files of one test can't satisfy the checks of the next.
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<TfrmMain> window_;
};

// Order matters: the runtime folder is in the environment before any SingleInstance is made, and
// the ini file is written before LoadSysConfig runs.
void SingleInstanceTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    QVERIFY(runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    home_ = std::make_unique<TemporaryHome>();
    QVERIFY(QDir().mkpath(home_->file("tmp")));
    writeFile(home_->file("Kelvora.ini"), "[COMMON]\nTempFilePath=" + home_->file("tmp").toUtf8() + "\n");
    kelvora::config::LoadSysConfig();
}

void SingleInstanceTest::init() {
    work_ = std::make_unique<QTemporaryDir>();
}

// Runs after a failed test too, when some of these may still be null. The window goes before the
// instance whose signal it receives, and the folder goes last because the window's browser may
// still show it.
void SingleInstanceTest::cleanup() {
    window_.reset();
    instance_.reset();
    work_.reset();
}

void SingleInstanceTest::listen() {
    instance_ = std::make_unique<SingleInstance>();
    QCOMPARE(instance_->start({}), SingleInstance::Start::Listening);
    window_ = std::make_unique<TfrmMain>();
    // Connected before the wait below turns the event loop, so a request that arrives during that
    // wait already reaches the window.
    QObject::connect(instance_.get(), &SingleInstance::requested, window_.get(), &TfrmMain::handleRequest);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

// Waits by turning this process's event loop instead of blocking in waitForFinished, since the
// child needs an answer from here. A child still running after 30 seconds is killed and reported
// as -1.
int SingleInstanceTest::startSecond(const QStringList& arguments) {
    QProcess second;
    second.setWorkingDirectory(work_->path());
    second.setProgram(QStringLiteral(KELVORA_PATH));
    second.setArguments(arguments);
    second.start();
    // The request is answered by this test's event loop.
    if (!QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 30000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    // A crash also counts as -1, so it can't pass for the exit code 0 the tests expect.
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

void SingleInstanceTest::socketLiesInAPrivateFolder() {
    const QString path = SingleInstance::socketPath();
    QVERIFY(path.startsWith(runtime_.path() + QStringLiteral("/kelvora-")));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(runtime_.path()).constData(), &info), 0);
    // Keeps the bits of group and others: 0700 gives 0, while 0750 would give 050 and fail.
    QCOMPARE(info.st_mode & 077, 0u);
    // Another Kelvora home is another session's window.
    const QByteArray home = qgetenv("KELVORA_HOME");
    qputenv("KELVORA_HOME", QFile::encodeName(work_->path()));
    const QString other = SingleInstance::socketPath();
    // Put back before the check, because a failing QVERIFY returns at once and the later tests
    // would then run with the wrong home.
    qputenv("KELVORA_HOME", home);
    QVERIFY(other != path);
}

void SingleInstanceTest::secondStartHandsItsFileToTheRunningWindow() {
    writeFile(work_->filePath("doc.txt"), "handed over");
    kelvora::locked::BatchJob job;
    job.WorkList = {work_->filePath("doc.txt").toStdString()};
    job.BatchPassword = "pw";
    job.worker = kelvora::locked::LockWorker;
    QCOMPARE(int(kelvora::locked::BatchRunner::run(job).outcome), int(kelvora::locked::BatchResult::Outcome::Finished));
    // The file was locked without any window. With the plain one gone, the content compared at the
    // end can only come from the unlock.
    QVERIFY(QFile::remove(work_->filePath("doc.txt")));
    listen();

    ModalScript script;
    QString title;
    // Prepared before the second start, because the password box may open while startSecond still
    // turns the event loop.
    script.typeTextInto(QStringLiteral("pw"), &title, nullptr);
    QCOMPARE(startSecond({QStringLiteral("doc.kvr")}), 0);  // a bare name: its own folder
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase input file's password"));
    // The script is finished once the password is typed; the batch it sets off may still be
    // running, so the content is read only after this wait.
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QCOMPARE(readFile(work_->filePath("doc.txt")), QByteArray("handed over"));
    QCOMPARE(window_->browser()->currentFolder(), work_->path());
}

void SingleInstanceTest::secondStartHandsOverFilesToLock() {
    writeFile(work_->filePath("a.txt"), "a");
    writeFile(work_->filePath("b.txt"), "b");
    listen();
    ModalScript script;
    QString title;
    script.typeTextInto(QStringLiteral("pw"), &title, nullptr);
    // One bare name and one full path: the first only makes sense in the second program's working
    // folder, which is not this process's.
    QCOMPARE(startSecond({QStringLiteral("--lock"), QStringLiteral("a.txt"), work_->filePath("b.txt")}), 0);
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase set a password"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(QFile::exists(work_->filePath("a.kvr")));
    QVERIFY(QFile::exists(work_->filePath("b.kvr")));
}

// A request that comes while a dialog is open waits for it to close.
void SingleInstanceTest::requestWaitsUntilTheWindowIsFree() {
    writeFile(work_->filePath("a.txt"), "a");
    listen();
    QString served;
    ModalScript script;
    // The first step runs while the message box is open: the request must be queued, not served.
    // Hiding the box ends its exec, and the second step then meets the password box of the waiting
    // request and cancels it with Escape.
    script
        .then([&](QWidget* modal) {
            window_->handleRequest(QString(), {work_->filePath("a.txt")});
            if (window_->pendingRequests() != 1) served = QStringLiteral("served over a dialog");
            modal->hide();
        })
        .then([&](QWidget* modal) {
            // An error noted by the first step is kept, so that the comparison after the script
            // shows it instead of the title.
            if (served.isEmpty()) served = modal->windowTitle();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
    QMessageBox box(QMessageBox::Information, QString(), QStringLiteral("busy"), QMessageBox::Ok, window_.get());
    box.exec();
    QTRY_VERIFY(script.finished());
    QCOMPARE(served, QStringLiteral("Plase set a password"));
    QCOMPARE(window_->pendingRequests(), 0);
}

void SingleInstanceTest::socketLeftByADeadKelvoraIsTakenOver() {
    const QString path = SingleInstance::socketPath();
    QVERIFY(makeStaleSocket(path));
    instance_ = std::make_unique<SingleInstance>();
    // bind refuses a name that already exists, so Listening is reached only if the leftover file
    // is dealt with first.
    QCOMPARE(instance_->start({}, 2000), SingleInstance::Start::Listening);
    // The next start is answered there: it only brings the window forward.
    QSignalSpy requests(instance_.get(), &SingleInstance::requested);
    QCOMPARE(startSecond({}), 0);
    QTRY_COMPARE(requests.count(), 1);
    // An empty string and an empty list, as the second start had no arguments to hand over.
    QCOMPARE(requests.first(), QVariantList({QString(), QStringList()}));
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
