#include "app/common/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace kelvora::app {

QStringList shippedLanguages() {
    return {QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("zh_CN")};
}

QStringList translationFolders() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    QStringList folders{QDir::cleanPath(programDir.filePath(QStringLiteral(KELVORA_TRANSLATIONS_RELATIVE_DIR))),
                        QStringLiteral(KELVORA_TRANSLATIONS_BUILD_DIR)};
    folders.removeDuplicates();
    return folders;
}

QString installTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* own = new QTranslator(&application);
    bool found = false;
    for (const QString& folder : translationFolders()) {
        // Tries the locale's UI languages in order, each from the most to the
        // least specific name: kelvora_zh_CN, kelvora_zh...
        if (own->load(locale, QStringLiteral("kelvora"), QStringLiteral("_"), folder)) {
            found = true;
            break;
        }
    }
    if (!found) {
        delete own;
        return {};
    }
    QCoreApplication::installTranslator(own);
    // Qt's own texts (Ok, Cancel, Yes, No of the standard buttons).
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    return own->language();
}

}  // namespace kelvora::app
