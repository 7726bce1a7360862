// One window per session: a second start of the real program hands its
// request to the window that runs here, which serves it once it is free.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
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

constexpr int BatchEndTimeoutMs = 60000;

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A socket file that nobody listens on, as a Kelvora killed with -9 leaves.
bool makeStaleSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) ::close(fd);
    return bound && QFile::exists(path);
}

}  // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void socketLiesInAPrivateFolder();
    void secondStartHandsItsFileToTheRunningWindow();
    void secondStartHandsOverFilesToLock();
    void secondStartHandsOverEachFileAction_data();
    void secondStartHandsOverEachFileAction();
    void requestOfAnEarlierKelvoraIsServed();
    void requestWaitsUntilTheWindowIsFree();
    void socketLeftByADeadKelvoraIsTakenOver();

private:
    void listen();
    // Starts the real program with `arguments` in the work folder, as the
    // file manager does while this test's window runs; its exit code.
    int startSecond(const QStringList& arguments);

    QTemporaryDir runtime_;
    std::unique_ptr<TemporaryHome> home_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<TfrmMain> window_;
};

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

void SingleInstanceTest::cleanup() {
    window_.reset();
    instance_.reset();
    work_.reset();
}

void SingleInstanceTest::listen() {
    instance_ = std::make_unique<SingleInstance>();
    QCOMPARE(instance_->start({}), SingleInstance::Start::Listening);
    window_ = std::make_unique<TfrmMain>();
    QObject::connect(instance_.get(), &SingleInstance::requested, window_.get(), &TfrmMain::handleRequest);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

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
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

void SingleInstanceTest::socketLiesInAPrivateFolder() {
    const QString path = SingleInstance::socketPath();
    QVERIFY(path.startsWith(runtime_.path() + QStringLiteral("/kelvora-")));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(runtime_.path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 077, 0u);
    // Another Kelvora home is another session's window.
    const QByteArray home = qgetenv("KELVORA_HOME");
    qputenv("KELVORA_HOME", QFile::encodeName(work_->path()));
    const QString other = SingleInstance::socketPath();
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
    QVERIFY(QFile::remove(work_->filePath("doc.txt")));
    listen();

    ModalScript script;
    QString title;
    script.typeTextInto(QStringLiteral("pw"), &title, nullptr);
    QCOMPARE(startSecond({QStringLiteral("doc.kvr")}), 0);  // a bare name: its own folder
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase input file's password"));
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
    QCOMPARE(startSecond({QStringLiteral("--lock"), QStringLiteral("a.txt"), work_->filePath("b.txt")}), 0);
    QTRY_VERIFY(script.finished());
    QCOMPARE(title, QStringLiteral("Plase set a password"));
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    QVERIFY(QFile::exists(work_->filePath("a.kvr")));
    QVERIFY(QFile::exists(work_->filePath("b.kvr")));
}

// The file manager's other items: each opens the dialog its button opens,
// in the running window, and does its work there. A folder stands for its
// files (for unlocking, its locked ones).
void SingleInstanceTest::secondStartHandsOverEachFileAction_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("asked");     // the dialog's title, or a question's text
    QTest::addColumn<QString>("produced");  // a file that must exist afterwards
    QTest::addColumn<QString>("removed");   // a file that must be gone afterwards
    QTest::newRow("unlock a folder") << QStringList{"--unlock", "box"} << "Plase input file's password"
                                     << "box/sub/doc.txt" << QString();
    QTest::newRow("unlock a file") << QStringList{"--unlock", "--", "box/sub/doc.kvr"} << "Plase input file's password"
                                   << "box/sub/doc.txt" << QString();
    QTest::newRow("self-unlock") << QStringList{"--self-unlock", "a.txt"} << "Plase set a password"
                                 << "a.run" << QString();
    QTest::newRow("crush") << QStringList{"--crush", "a.txt"} << "Delete file,are you sure? Can not be restored!"
                           << QString() << "a.txt";
}

void SingleInstanceTest::secondStartHandsOverEachFileAction() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, asked);
    QFETCH(QString, produced);
    QFETCH(QString, removed);
    writeFile(work_->filePath("a.txt"), "a");
    QVERIFY(QDir().mkpath(work_->filePath("box/sub")));
    writeFile(work_->filePath("box/sub/doc.txt"), "handed over");
    writeFile(work_->filePath("box/plain.txt"), "not locked");
    kelvora::locked::BatchJob job;
    job.WorkList = {work_->filePath("box/sub/doc.txt").toStdString()};
    job.BatchPassword = "pw";
    job.worker = kelvora::locked::LockWorker;
    QCOMPARE(int(kelvora::locked::BatchRunner::run(job).outcome), int(kelvora::locked::BatchResult::Outcome::Finished));
    QVERIFY(QFile::remove(work_->filePath("box/sub/doc.txt")));
    listen();

    ModalScript script;
    QString title;
    QString text;
    if (arguments.first() == QStringLiteral("--crush"))
        script.answerMessage(QMessageBox::Ok, &text);
    else
        script.typeTextInto(QStringLiteral("pw"), &title, nullptr);
    int unexpected = 0;
    script.dismissUnexpected(&unexpected, 1);
    QCOMPARE(startSecond(arguments), 0);
    QTRY_COMPARE(script.pending(), 1);
    QCOMPARE(title.isEmpty() ? text : title, asked);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->isBusy(), BatchEndTimeoutMs);
    if (!produced.isEmpty()) QVERIFY2(QFile::exists(work_->filePath(produced)), qPrintable(produced));
    if (!removed.isEmpty()) QVERIFY2(!QFile::exists(work_->filePath(removed)), qPrintable(removed));
    // Only the locked file was taken: the plain one is neither unlocked nor locked.
    QCOMPARE(readFile(work_->filePath("box/plain.txt")), QByteArray("not locked"));
    QVERIFY(!QFile::exists(work_->filePath("box/plain.kvr")));
    QCOMPARE(unexpected, 0);
}

// A Kelvora started from an earlier package still asks in the first form
// (a file, files to lock): the running window understands it.
void SingleInstanceTest::requestOfAnEarlierKelvoraIsServed() {
    instance_ = std::make_unique<SingleInstance>();
    QCOMPARE(instance_->start({}), SingleInstance::Start::Listening);
    QSignalSpy requests(instance_.get(), &SingleInstance::requested);
    const auto send = [](const QByteArray& body) {
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath());
        if (!socket.waitForConnected(5000)) return false;
        QByteArray framed;
        QDataStream frame(&framed, QIODevice::WriteOnly);
        frame << static_cast<quint32>(body.size());
        socket.write(framed + body);
        return QTest::qWaitFor([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000);
    };
    QByteArray earlier;
    QDataStream out(&earlier, QIODevice::WriteOnly);
    out << quint32(0x4b565231) << QByteArray() << QList<QByteArray>{"/tmp/a b.txt"};
    QVERIFY(send(earlier));
    QTRY_COMPARE(requests.count(), 1);
    kelvora::app::StartRequest expected;
    expected.files = QStringList{QStringLiteral("/tmp/a b.txt")};
    QCOMPARE(requests.first().first().value<kelvora::app::StartRequest>(), expected);

    // An action this program does not know is no request: it is refused,
    // and the next good one is the only one that arrives.
    const auto request = [](quint8 action) {
        QByteArray body;
        QDataStream stream(&body, QIODevice::WriteOnly);
        stream << quint32(0x4b565232) << QByteArray() << action << QList<QByteArray>{"/tmp/a.txt"};
        return body;
    };
    QVERIFY(send(request(9)));
    QVERIFY(send(request(3)));
    QTRY_COMPARE(requests.count(), 2);
    expected.action = kelvora::app::FileAction::Crush;
    expected.files = QStringList{QStringLiteral("/tmp/a.txt")};
    QCOMPARE(requests.at(1).first().value<kelvora::app::StartRequest>(), expected);
}

// A request that comes while a dialog is open waits for it to close.
void SingleInstanceTest::requestWaitsUntilTheWindowIsFree() {
    writeFile(work_->filePath("a.txt"), "a");
    listen();
    QString served;
    ModalScript script;
    script
        .then([&](QWidget* modal) {
            window_->handleRequest({QString(), kelvora::app::FileAction::Lock, {work_->filePath("a.txt")}});
            if (window_->pendingRequests() != 1) served = QStringLiteral("served over a dialog");
            modal->hide();
        })
        .then([&](QWidget* modal) {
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
    QCOMPARE(instance_->start({}, 2000), SingleInstance::Start::Listening);
    // The next start is answered there: it only brings the window forward.
    QSignalSpy requests(instance_.get(), &SingleInstance::requested);
    QCOMPARE(startSecond({}), 0);
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.first().first().value<kelvora::app::StartRequest>(), kelvora::app::StartRequest());
}

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
