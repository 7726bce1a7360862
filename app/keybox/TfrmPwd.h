#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvora::app {

// The key box password dialog, in three uses: setting the first password
// (Mode "INIT", cancel disabled), opening the key box (Mode "PASS", the
// confirmation row hidden) and changing the password (Mode "INIT" with the
// old-password row shown). The caller reads Password (and OldPassword) after
// it closes; empty means the user gave up.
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
    // password asked once), Cancel disabled (a first password that must be
    // given).
    void showOldPassword();
    void hideConfirmation();
    void disableCancel();

    // Removes every leading and trailing character whose code is 32 or less,
    // as passwords are taken everywhere in Kelvora.
    static QString trimmedPassword(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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
    QPushButton* btnOk;
    QPushButton* btnCacel;

    void FormCreate();
    QLineEdit* addPasswordEdit();
};

}  // namespace kelvora::app
