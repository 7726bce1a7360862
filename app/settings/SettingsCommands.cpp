/*
 * Shows the two modal dialogs and reloads the settings after each has closed, handing the load
 * warnings back to the caller. For the options dialog, the pending password change is copied out
 * while the dialog still exists, and the key box is re-encrypted only after the reload.
 */
#include "app/settings/SettingsCommands.h"

#include "app/common/Dialogs.h"
#include "app/help/TfrmHelp.h"
#include "app/settings/TfrmSeting.h"
#include "core/config/SysConfig.h"
#include "keybox/ReencryptKeyBox.h"

#include <QFile>

#include <exception>
#include <filesystem>
#include <string>

namespace kelvora::app {

namespace {

struct PasswordChange {
    std::string oldPassword;
    std::string newPassword;
    std::filesystem::path keyBoxFile;
};

void applyPasswordChange(QWidget* parent, const PasswordChange& change) {
    try {
        // Success is silent. A failure is caught here, so the settings already saved and the
        // warnings still reach the caller.
        keybox::ReencryptKeyBox(change.keyBoxFile, change.oldPassword, change.newPassword);
    } catch (const std::exception& error) {
        showError(parent, QStringLiteral("The key box password was not changed: the key box \"%1\" keeps its old "
                                         "password.\n%2")
                              .arg(QFile::decodeName(QByteArray::fromStdString(change.keyBoxFile.string())),
                                   QString::fromUtf8(error.what())));
    }
}

}  // namespace

config::SettingsWarnings runSettingsDialog(QWidget* parent) {
    PasswordChange change;
    {
        TfrmSeting dialog(parent);
        dialog.exec();
        change.oldPassword = dialog.OldPassword.toStdString();
        change.newPassword = dialog.NewPassword.toStdString();
        change.keyBoxFile = QFile::encodeName(dialog.KeyBoxOfPassword).toStdString();
    }
    config::SettingsWarnings warnings;
    config::LoadSysConfig(&warnings);
    // An empty new password stands for no pending change, as after Cancel, and leaves the key box
    // file untouched.
    if (!change.newPassword.empty()) applyPasswordChange(parent, change);
    return warnings;
}

config::SettingsWarnings runHelpDialog(QWidget* parent) {
    {
        TfrmHelp box(parent);
        box.exec();
        box.releaseManual(parent);
    }
    config::SettingsWarnings warnings;
    config::LoadSysConfig(&warnings);
    return warnings;
}

}  // namespace kelvora::app
