#include "app/common/DesktopNotification.h"

#include "app/common/AppMessages.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace kelvora::app {

void notifyDesktop(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // org.freedesktop.Notifications.Notify(app_name, replaces_id, app_icon,
    // summary, body, actions, hints, expire_timeout), as freedesktop.org's
    // Desktop Notifications 1.2 defines it.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QString::fromLatin1(messages::ProgramName) << 0U << QStringLiteral("kelvora") << title << text
         << QStringList() << QVariantMap() << -1;
    call.setAutoStartService(false);  // no service running: nothing to show
    bus.send(call);
}

}  // namespace kelvora::app
