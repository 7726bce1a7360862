#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kelvora::app {

// The languages the program ships besides English, as the translation files
// are named (translations/kelvora_<language>.ts).
QStringList shippedLanguages();

// The folders searched for the compiled translations, in order: where the
// package installs them (beside the program's prefix), then the build tree.
QStringList translationFolders();

// Speaks `locale`'s language where Kelvora has it: its own texts and Qt's
// (the standard buttons of message boxes). English, the source language,
// needs nothing. Returns the language taken, or an empty string.
QString installTranslations(QCoreApplication& application, const QLocale& locale);

}  // namespace kelvora::app
