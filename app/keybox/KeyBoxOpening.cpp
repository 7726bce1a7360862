#include "app/keybox/KeyBoxOpening.h"

#include "app/common/Dialogs.h"
#include "app/keybox/TfrmBox.h"
#include "app/keybox/TfrmPwd.h"
#include "core/config/SysConfig.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace kelvora::app {
namespace {

namespace kb = kelvora::keybox;

// The dialog half of InitKeyBoxPassword: asks for the first password twice.
// The user may back out; nothing is written then, and the next opening asks
// again.
QString askFirstPassword(QWidget* parent) {
    TfrmPwd dialog(parent);
    dialog.setWindowTitle(QString::fromLatin1(kb::messages::InitTitle));
    dialog.Mode = QStringLiteral("INIT");
    dialog.exec();
    return dialog.Password;
}

// Asks the password and checks it before the dialog closes: a wrong one is
// told ("password Error !") and may be typed again.
QString askPassword(QWidget* parent, const kb::KeyBoxRecord& first) {
    TfrmPwd dialog(parent);
    dialog.Mode = QStringLiteral("PASS");
    dialog.hideConfirmation();
    dialog.setVerifier([&first](const QString& password) { return kb::passwordMatches(first, password.toStdString()); },
                       QString::fromLatin1(kb::messages::PasswordError));
    dialog.setWindowTitle(QString::fromLatin1(kb::messages::OpenTitle));
    dialog.exec();
    return dialog.Password;
}

// Opens (or creates) the file, gives it its password record when it has
// none, and returns its first record; nullopt when no password was given.
std::optional<kb::KeyBoxRecord> readPasswordRecord(QWidget* parent, const std::filesystem::path& keyBoxFile) {
    std::error_code error;
    const bool existed = std::filesystem::exists(keyBoxFile, error);
    kb::KeyBoxFile file = kb::KeyBoxFile::openOrCreate(keyBoxFile);
    // Refused before a password is asked for: whatever the file is, a
    // password record written over its start would destroy it.
    if (kb::isForeignFile(file)) throw kb::EKeyBoxForeignFileError(keyBoxFile.string());
    if (kb::needsPassword(file)) {
        const QString password = askFirstPassword(parent);
        if (password.isEmpty()) {
            // Backed out: everything as it was, also no empty file made just now.
            file.close();
            if (!existed) std::filesystem::remove(keyBoxFile, error);
            return std::nullopt;
        }
        kb::InitKeyBoxPassword(file, password.toStdString());
    }
    kb::KeyBoxRecord first = file.read(0);
    file.close();
    return first;
}

void showKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table,
                const QString& password) {
    TfrmBox window(keyBoxFile, table, parent);
    window.setRecSysData(password);
    if (window.hasDamagedRecords()) {
        showError(parent, QStringLiteral("The key box file \"%1\" is damaged: some of its records cannot be read "
                                         "whole, and what they hold may be missing.")
                              .arg(QString::fromStdString(keyBoxFile.string())));
    }
    window.exec();
}

}  // namespace

void openKeyBox(QWidget* parent) {
    openKeyBox(parent, config::SysConfig.KeyBoxFile, config::SysConfig.ScrambleTable);
}

void openKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table) {
    try {
        const std::optional<kb::KeyBoxRecord> first = readPasswordRecord(parent, keyBoxFile);
        if (!first) return;
        const QString password = askPassword(parent, *first);
        if (password.isEmpty()) return;
        showKeyBox(parent, keyBoxFile, table, password);
    } catch (const std::exception& error) {
        showError(parent, QStringLiteral("The key box cannot be opened.\n%1").arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace kelvora::app
