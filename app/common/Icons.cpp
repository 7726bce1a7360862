/*
 * Finds a picture for a toolbar command or for the program itself, asking the desktop theme first
 * and the built-in resources second. sourceOf turns a command into a list of theme names and one
 * resource path, and toolIcon walks that list in order.
 */
#include "app/common/Icons.h"

#include "app/common/AppSetup.h"

#include <QFile>
#include <QStringList>

namespace kelvora::app {

namespace {

struct IconSource {
    QStringList themeNames;  // freedesktop icon names, best first
    QString fallback;        // our drawing in the resources
};

IconSource sourceOf(ToolIcon which) {
    switch (which) {
        case ToolIcon::KeyBox:
            return {{"dialog-password", "password-manager"}, ":/icons/key.svg"};
        case ToolIcon::Lock:
            return {{"system-lock-screen", "changes-prevent"}, ":/icons/lock.svg"};
        case ToolIcon::Unlock:
            return {{"changes-allow"}, ":/icons/unlock.svg"};
        case ToolIcon::SelfUnlock:
            return {{"application-x-executable"}, ":/icons/selfunlock.svg"};
        case ToolIcon::Crush:
            return {{"edit-delete-shred", "user-trash-full", "edit-delete"}, ":/icons/crush.svg"};
        case ToolIcon::Refresh:
            return {{"view-refresh"}, ":/icons/refresh.svg"};
        case ToolIcon::Settings:
            return {{"preferences-system", "preferences-other"}, ":/icons/settings.svg"};
        case ToolIcon::Help:
            return {{"help-about", "help-contents"}, ":/icons/help.svg"};
    }
    // Reached only with a value outside the enum. The source is then empty, so toolIcon skips its
    // loop and returns an icon without a picture.
    return {};
}

}  // namespace

QIcon toolIcon(ToolIcon which) {
    const IconSource source = sourceOf(which);
    // The first hit wins: for Crush, a theme without "edit-delete-shred" but with
    // "user-trash-full" gives the latter, and "edit-delete" is not tried.
    for (const QString& name : source.themeNames) {
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    }
    return QIcon(source.fallback);
}

QIcon applicationIcon() {
    const QString logo = QStringLiteral(":/logo.svg");
    const QIcon own = QFile::exists(logo) ? QIcon(logo) : QIcon(QStringLiteral(":/icons/lock.svg"));
    return QIcon::fromTheme(QString::fromLatin1(ApplicationId), own);
}

}  // namespace kelvora::app
