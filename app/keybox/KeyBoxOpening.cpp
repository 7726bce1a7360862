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
#include "keybox/StrongKeyBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <vector>

namespace kelvora::app {
namespace {

namespace kb = kelvora::keybox;

// The dialog half of InitKeyBoxPassword: asks for the first password twice.
// The user may back out; nothing is written then, and the next opening asks
// again.
QString askFirstPassword(QWidget* parent, bool strongBox) {
    TfrmPwd dialog(parent);
    dialog.setWindowTitle(ui(kb::messages::InitTitle));
    dialog.Mode = QStringLiteral("INIT");
    dialog.showStrength();
    if (strongBox) dialog.allowLongPasswords();
    dialog.exec();
    return dialog.Password;
}

// What the password is checked against: the classic box's password record,
// or the strong box's bytes (its header gives the salt and costs).
struct PasswordCheck {
    kb::KeyBoxRecord first;
    std::vector<std::uint8_t> strongBox;
    // The password key that opened the strong box in the dialog, handed on
    // to the window, so that opening costs one key derivation.
    std::optional<strong::PasswordKey> derived;

    bool isStrong() const noexcept { return !strongBox.empty(); }

    bool matches(const QString& password) {
        if (!isStrong()) return kb::passwordMatches(first, password.toStdString());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const kb::StrongHeader header = kb::StrongHeader::parse(strongBox);
            strong::PasswordKey key = kb::derivePasswordKeyFor(header, password.toStdString());
            std::optional<kb::Notes> notes = kb::openStrongKeyBox(strongBox, key);
            QApplication::restoreOverrideCursor();
            if (!notes) return false;
            kb::wipeNotes(*notes);
            derived.emplace(key);
            return true;
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
    }
};

// Asks the password and checks it before the dialog closes: a wrong one is
// told ("password Error !") and may be typed again. A strong box that is
// damaged is refused when the password is checked, as the window would.
QString askPassword(QWidget* parent, PasswordCheck& check) {
    TfrmPwd dialog(parent);
    dialog.Mode = QStringLiteral("PASS");
    dialog.hideConfirmation();
    if (check.isStrong()) dialog.allowLongPasswords();
    std::optional<std::string> failure;
    dialog.setVerifier(
        [&check, &failure](const QString& password) {
            try {
                return check.matches(password);
            } catch (const std::exception& error) {
                // The dialog closes; the failure is told in its place.
                failure = error.what();
                return true;
            }
        },
        ui(kb::messages::PasswordError));
    dialog.setWindowTitle(ui(kb::messages::OpenTitle));
    dialog.exec();
    if (failure) throw kb::EKeyBoxError(*failure);
    return dialog.Password;
}

// Opens (or creates) the file, gives it its password when it has none (a
// strong box when the settings ask for one), and returns what its password
// is checked against; nullopt when no password was given.
std::optional<PasswordCheck> readPasswordCheck(QWidget* parent, const std::filesystem::path& keyBoxFile) {
    std::error_code error;
    const bool existed = std::filesystem::exists(keyBoxFile, error);
    kb::KeyBoxFile file = kb::KeyBoxFile::openOrCreate(keyBoxFile);
    // Refused before a password is asked for: whatever the file is, a
    // password record written over its start would destroy it.
    if (kb::isForeignFile(file)) throw kb::EKeyBoxForeignFileError(keyBoxFile.string());
    if (kb::needsPassword(file)) {
        const bool makeStrong = config::SysConfig.KeyBoxFormat == "strong" && file.byteSize() == 0;
        const QString password = askFirstPassword(parent, makeStrong);
        if (password.isEmpty()) {
            // Backed out: everything as it was, also no empty file made just now.
            file.close();
            if (!existed) std::filesystem::remove(keyBoxFile, error);
            return std::nullopt;
        }
        if (makeStrong) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            try {
                kb::InitStrongKeyBox(file, password.toStdString());
            } catch (...) {
                QApplication::restoreOverrideCursor();
                throw;
            }
            QApplication::restoreOverrideCursor();
        } else {
            kb::InitKeyBoxPassword(file, password.toStdString());
        }
    }
    PasswordCheck check;
    if (kb::isStrongKeyBox(file)) {
        check.strongBox = file.readAll();
    } else {
        check.first = file.read(0);
    }
    file.close();
    return check;
}

void showKeyBox(QWidget* parent, const std::filesystem::path& keyBoxFile, const crypto::ScrambleTable& table,
                const QString& password, const strong::PasswordKey* derived) {
    TfrmBox window(keyBoxFile, table, parent);
    window.setRecSysData(password, derived);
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
        std::string candidate = locked::cutUtf8(name, kb::MaxNameBytes - suffix.size()) + suffix;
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
        std::optional<PasswordCheck> check = readPasswordCheck(parent, keyBoxFile);
        if (!check) return false;
        const QString boxPassword = askPassword(parent, *check);
        if (boxPassword.isEmpty()) return false;
        kb::KeyBox box(keyBoxFile, table);
        if (!box.unlock(boxPassword.toStdString(), check->derived ? &*check->derived : nullptr))
            throw kb::EKeyBoxPasswordError();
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
        std::optional<PasswordCheck> check = readPasswordCheck(parent, keyBoxFile);
        if (!check) return;
        const QString password = askPassword(parent, *check);
        if (password.isEmpty()) return;
        showKeyBox(parent, keyBoxFile, table, password, check->derived ? &*check->derived : nullptr);
    } catch (const std::exception& error) {
        showError(parent, QCoreApplication::translate("KeyBoxOpening", "The key box cannot be opened.\n%1")
                              .arg(QString::fromUtf8(error.what())));
    }
}

}  // namespace kelvora::app
