#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::app {

class NewPasswordPanel;

// The key box password dialog, in three uses: setting the first password
// (Mode "INIT"), opening the key box (Mode "PASS", the confirmation row
// hidden) and changing the password (Mode "INIT" with the old-password row
// shown). The caller reads Password (and OldPassword) after it closes; empty
// means the user gave up, which Cancel and the close box allow in every use.
class TfrmPwd : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPwd(QWidget* parent = nullptr);
    ~TfrmPwd() override;

    QString Mode;
    QString Password;
    QString OldPassword;

    // The variants of the dialog its callers set up before exec(): the old
    // password row shown (a password change), the second entry hidden (a
    // password asked once).
    void showOldPassword();
    void hideConfirmation();
    // A new password (Mode "INIT"): how strong it is, and Generate.
    void showStrength();
    // A strong key box: its password is stretched with Argon2id, so it may
    // be a long passphrase (the Strong password rule) rather than a classic one.
    void allowLongPasswords();

    // Checked when ok is pressed, before the dialog closes: a password it
    // refuses is told with `refusal` ("password Error !"), and the dialog
    // stays for another try unless the user cancels.
    void setVerifier(std::function<bool(const QString& password)> verifier, const QString& refusal);

    // Removes every leading and trailing character whose code is 32 or less,
    // as passwords are taken everywhere in Kelvora.
    static QString trimmedPassword(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void btnOkClick();
    void btnCacelClick();

private:
    // The window's widgets; tests find them by object name.
    QLabel* lblOldpwd;
    QLineEdit* edtOldPwd;
    QLabel* lbl1;
    QLineEdit* edt1;
    QLabel* lbl2;
    QLineEdit* edt2;
    QCheckBox* chkShow;
    QPushButton* btnOk;
    QPushButton* btnCacel;
    NewPasswordPanel* pnlNewPassword = nullptr;

    void FormCreate();
    QLineEdit* addPasswordEdit();
    void showPasswords(bool shown);

    std::function<bool(const QString&)> verifier_;
    QString refusal_;
};

}  // namespace kelvora::app
