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
// enabled only while the password is 1 to 16 bytes (and both boxes agree),
// so what was typed is never thrown away by a refusal after the box closed.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    enum class Purpose { NewPassword, ExistingPassword };

    PasswordDialog(QWidget* owner, const QString& caption, const QStringList& files, Purpose purpose);

    QString password() const;

    QLabel* lblSubject = nullptr;
    QLabel* lblPrompt = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblConfirm = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QCheckBox* chkShow = nullptr;
    QLabel* lblHint = nullptr;
    QPushButton* btnOk = nullptr;

private:
    void updateState();
    void showPassword(bool shown);

    Purpose purpose_;
};

// Asks for the password of a file command; the empty text when cancelled.
QString askFilePassword(QWidget* owner, const QString& caption, const QStringList& files,
                        PasswordDialog::Purpose purpose);

}  // namespace kelvora::app
