#include "app/common/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#include "app/common/FilePaths.h"
#include "core/config/SysConfig.h"

namespace kelvora::app {

namespace {

// What a request starts with, so that nothing else is taken for one: "KVR1"
// (a file, files to lock) from an earlier Kelvora, "KVR2" (a file, an action,
// its files) from this one.
constexpr quint32 MagicLockOnly = 0x4b565231;
constexpr quint32 Magic = 0x4b565232;
constexpr quint8 LastAction = static_cast<quint8>(FileAction::Crush);
// A request names a few files; anything far bigger is no request of ours.
constexpr quint32 MaxRequestBytes = 4u << 20;
constexpr char Accepted = 'k';

QByteArray bytesOf(const QString& path) {
    const std::string bytes = bytesOfPath(path);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString pathOf(const QByteArray& bytes) {
    return pathFromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The runtime folder, when it is the user's alone.
QString privateRuntimeFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) return {};
    struct stat info {};
    const std::string bytes = bytesOfPath(folder);
    if (::lstat(bytes.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

QByteArray encode(const SingleInstance::Request& request) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    QList<QByteArray> files;
    for (const QString& file : request.files)
        files << bytesOf(file);
    out << Magic << bytesOf(request.file) << static_cast<quint8>(request.action) << files;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << static_cast<quint32>(body.size());
    return framed + body;
}

// The request in `body`, or nullopt when it is none.
std::optional<SingleInstance::Request> decode(const QByteArray& body) {
    QDataStream in(body);
    quint32 magic = 0;
    QByteArray file;
    quint8 action = static_cast<quint8>(FileAction::Lock);
    QList<QByteArray> files;
    in >> magic >> file;
    if (magic == Magic) {
        in >> action;
    } else if (magic != MagicLockOnly) {
        return std::nullopt;
    }
    in >> files;
    if (in.status() != QDataStream::Ok || action > LastAction) return std::nullopt;
    SingleInstance::Request request;
    request.file = pathOf(file);
    request.action = static_cast<FileAction>(action);
    for (const QByteArray& each : std::as_const(files))
        request.files << pathOf(each);
    return request;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath() {
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty()) return {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArray::number(::getuid()));
    digest.addData(QByteArrayView("\0", 1));
    std::string home;
    try {
        home = config::kelvoraHome().native();
    } catch (const std::exception&) {
        // No home to be had: the settings fail later with their own message.
    }
    digest.addData(QByteArrayView(home.data(), static_cast<qsizetype>(home.size())));
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        digest.addData(QByteArrayView("\0", 1));
        digest.addData(qgetenv(variable));
    }
    return folder + QStringLiteral("/kelvora-") + QString::fromLatin1(digest.result().toHex().left(32)) +
           QStringLiteral(".socket");
}

SingleInstance::Start SingleInstance::start(const Request& request, int timeoutMs) {
    const QString path = socketPath();
    if (path.isEmpty()) return Start::Alone;
    // Between the question "is one running?" and listening, no other start
    // may ask. A lock left by a Kelvora that died is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(timeoutMs);
    if (handOver(path, request, timeoutMs)) return Start::HandedOver;
    // Nobody answers there: a socket that is left is stale.
    QLocalServer::removeServer(path);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        delete server_;
        server_ = nullptr;
        return Start::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serveConnection);
    return Start::Listening;
}

bool SingleInstance::handOver(const QString& path, const Request& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(encode(request));
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesAvailable() < 1) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == Accepted;
}

// Reads one framed request from each connection, answers it and hands it on.
void SingleInstance::serveConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() < 4) return;
            QDataStream frame(*buffer);
            quint32 length = 0;
            frame >> length;
            if (length > MaxRequestBytes) {
                socket->abort();
                return;
            }
            if (static_cast<quint32>(buffer->size()) - 4 < length) return;
            const std::optional<Request> request = decode(buffer->mid(4, static_cast<qsizetype>(length)));
            buffer->clear();
            if (!request) {
                socket->abort();
                return;
            }
            socket->putChar(Accepted);
            socket->flush();
            socket->disconnectFromServer();
            emit requested(*request);
        });
    }
}

}  // namespace kelvora::app
