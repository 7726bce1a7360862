#include "app/keybox/KeyBoxOpening.h"

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/common/FilePaths.h"
#include "app/keybox/TfrmBox.h"
#include "app/keybox/TfrmPwd.h"
#include "core/config/SysConfig.h"
#include "core/locked/PathRules.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxFile.h"
#include "keybox/KeyBoxPassword.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

namespace kelvora::app {
namespace {

namespace kb = kelvora::keybox;

// The dialog half of InitKeyBoxPassword: asks for the first password twice.
// The user may back out; nothing is written then, and the next opening asks
// again.
QString askFirstPassword(QWidget* parent) {
    TfrmPwd dialog(parent);
    dialog.setWindowTitle(ui(kb::messages::InitTitle));
    dialog.Mode = QStringLiteral("INIT");
    dialog.showStrength();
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
                       ui(kb::messages::PasswordError));
    dialog.setWindowTitle(ui(kb::messages::OpenTitle));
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
        showError(parent,
                  QCoreApplication::translate("KeyBoxOpening",
                                              "The key box file \"%1\" is damaged: some of its records cannot be read "
                                              "whole, and what they hold may be missing.")
                      .arg(QString::fromStdString(keyBoxFile.string())));
    }
    window.exec();
}

// `name`, or the first of "name 2", "name 3", ... that the box does not
// hold; each cut to the bytes a name may have.
std::string freeName(kb::KeyBox& box, const std::string& name) {
    if (!box.contains(name)) return name;
    for (int number = 2;; ++number) {
        const std::string suffix = " " + std::to_string(number);
        const std::string candidate = locked::cutUtf8(name, kb::MaxNameBytes - suffix.size()) + suffix;
        if (!box.contains(candidate)) return candidate;
    }
}

}  // namespace

QString keyBoxNameFor(const QString& file) {
    const std::string name = locked::namePart(file.toUtf8().toStdString());
    return QString::fromStdString(locked::cutUtf8(name, kb::MaxNameBytes));
}

bool saveInKeyBox(QWidget* parent, const QString& name, const QString& password) {
    return saveInKeyBox(parent, config::SysConfig.KeyBoxFile, config::SysConfig.ScrambleTable, name, password);
}

bool saveInKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table,
                  const QString& name, const QString& password) {
    try {
        const std::optional<kb::KeyBoxRecord> first = readPasswordRecord(parent, keyBoxFile);
        if (!first) return false;
        const QString boxPassword = askPassword(parent, *first);
        if (boxPassword.isEmpty()) return false;
        kb::KeyBox box(keyBoxFile, table);
        if (!box.unlock(boxPassword.toStdString())) throw kb::EKeyBoxPasswordError();
        const std::string item = freeName(box, name.toStdString());
        box.add(item);
        box.setText(item, password.toStdString());
        box.close();
        return true;
    } catch (const std::exception& error) {
        showError(parent,
                  QCoreApplication::translate("KeyBoxOpening", "The password cannot be saved in the key box.\n%1")
                      .arg(QString::fromUtf8(error.what())));
        return false;
    }
}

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
        showError(parent, QCoreApplication::translate("KeyBoxOpening", "The key box cannot be opened.\n%1")
                              .arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace kelvora::app
