#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::app {

// The password box of the file commands. It names what it is for (the file,
// or "3 files"); a new password (Lock, Self Unlock) is typed twice. OK is
// enabled only while the password is 1 to maxBytes bytes (and both boxes agree),
// so what was typed is never thrown away by a refusal after the box closed.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    enum class Purpose { NewPassword, ExistingPassword };

    PasswordDialog(QWidget* owner, const QString& caption, const QStringList& files, Purpose purpose,
                   qsizetype maxBytes = 16);

    QString password() const;

private:
    // The window's widgets; tests find them by object name.
    QLabel* lblSubject = nullptr;
    QLabel* lblPrompt = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblConfirm = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QCheckBox* chkShow = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btnOk = nullptr;

    void updateState();
    void showPassword(bool shown);

    Purpose purpose_;
    qsizetype maxBytes_;
};

// Asks for the password of a file command; the empty text when cancelled.
// maxBytes is 16 for V1.1 files and 1024 for Strong (Kelvora 2) ones.
QString askFilePassword(QWidget* owner, const QString& caption, const QStringList& files,
                        PasswordDialog::Purpose purpose, qsizetype maxBytes = 16);

}  // namespace kelvora::app
