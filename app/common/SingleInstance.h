#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace kelvora::app {

// One Kelvora window per user session: a later start (a ".kvr" opened from
// the file manager while Kelvora runs) hands its request to the running
// window over a local socket and ends, instead of opening a second window on
// top of the first.
//
// The socket lies in the user's runtime folder ($XDG_RUNTIME_DIR, which only
// the user can enter) under a name made from a digest of the user, the
// Kelvora home and the display, so that another user can neither reach nor
// take it, and two Kelvora homes or displays keep a window each. A socket
// left behind by a Kelvora that died is removed; a lock file keeps two
// starts at the same moment from both listening.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // What a start asks of the window; paths absolute, as FilePaths.h holds them.
    struct Request {
        QString file;           // unlock (a locked file) or show; empty: just come to the front
        QStringList lockFiles;  // the desktop entry's "Lock with Kelvora"
    };

    enum class Start {
        HandedOver,  // a running Kelvora took the request: end this start
        Listening,   // this start is the one window; later requests arrive as requested()
        Alone        // no socket can be had (no private runtime folder): work alone
    };

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands `request` to a running Kelvora, or listens for later ones.
    Start start(const Request& request, int timeoutMs = 5000);

    // The socket's full path; empty when there is no private runtime folder.
    static QString socketPath();

signals:
    void requested(const QString& file, const QStringList& lockFiles);

private:
    bool handOver(const QString& path, const Request& request, int timeoutMs);
    void serveConnection();

    QLocalServer* server_ = nullptr;
};

}  // namespace kelvora::app
