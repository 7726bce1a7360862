#include "app/help/ManualLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace kelvora::app {

namespace {

constexpr QLatin1StringView indexPage("index.html");

}  // namespace

QStringList manualFolders() {
    const QByteArray chosen = qgetenv("KELVORA_MANUAL_DIR");
    if (!chosen.isEmpty()) return {QFile::decodeName(chosen)};

    QStringList folders{QStringLiteral(KELVORA_MANUAL_INSTALL_DIR)};
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString relative = QStringLiteral(KELVORA_MANUAL_RELATIVE_DIR);
    if (!relative.isEmpty()) folders << programDir.filePath(QStringLiteral("../") + relative);
    // The build copies the manual to <build>/manual; the program itself
    // lies in <build>/app or in <build>.
    folders << programDir.filePath(QStringLiteral("../manual")) << programDir.filePath(QStringLiteral("manual"));
    for (QString& folder : folders)
        folder = QDir::cleanPath(folder);
    folders.removeDuplicates();
    return folders;
}

QString findManualIndex() {
    for (const QString& folder : manualFolders()) {
        const QFileInfo index(QDir(folder).filePath(indexPage));
        if (index.isFile()) return index.absoluteFilePath();
    }
    return QString();
}

QString homePageAddress() {
    QString configured = QStringLiteral(KELVORA_HOMEPAGE_URL);
    if (!configured.isEmpty()) return configured;
    QString index = findManualIndex();
    // Without a manual anywhere, still name the page the installed program
    // would open rather than show no address at all.
    if (index.isEmpty()) index = QDir(QStringLiteral(KELVORA_MANUAL_INSTALL_DIR)).filePath(indexPage);
    return QUrl::fromLocalFile(index).toString();
}

}  // namespace kelvora::app
