#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "app/common/PasswordCheck.h"
#include "core/password/PasswordStrength.h"

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelvora::app {

class NewPasswordPanel;

// The password box of the file commands. It names what it is for (the file,
// or "3 files"); a new password (Lock, Self Unlock) is typed twice. OK is
// enabled only while the password fits its format's rule (and both boxes agree),
// so what was typed is never thrown away by a refusal after the box closed.
// With a check set, OK first checks the password against the file on a
// thread of its own, with a busy bar and Cancel; a wrong password is told
// ("Password Error!") and the box stays for another try.
// A new password's box shows how strong it is for its format and can
// generate one, which the user may have
// saved in the key box.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    enum class Purpose { NewPassword, ExistingPassword };

    PasswordDialog(QWidget* owner, const QString& caption, const QStringList& files, Purpose purpose,
                   password::PasswordFormat format = password::PasswordFormat::Classic);

    QString password() const;

    // A new password: offers to write this batch in Strong (Encryption 2)
    // while the typed password is weak for the classic format.
    void offerStrong();
    // Whether the user took that offer.
    bool strongChosen() const { return strongChosen_; }
    // A new password: the name a generated password is saved under in the
    // key box when the user ticks the box that offers it.
    void offerKeyBoxSave(const QString& name);
    // Whether the accepted password is a generated one to save in the key box.
    bool saveToKeyBox() const;

    // A line over the buttons that the user must not miss (a file stored
    // without encryption).
    void setNotice(const QString& text);

    // Run with the typed password (its UTF-8 bytes) on the check's thread
    // when OK is pressed; it must hold copies of all it needs. When the user
    // cancels meanwhile, `stop` asks the check to end early and `dropped`
    // gets its result when it comes.
    using Check = std::function<PasswordCheck::Result(const std::string& password)>;
    void setCheck(Check check, std::function<void()> stop = {}, PasswordCheck::Dropped dropped = {});
    bool checking() const { return running_ != nullptr; }

public slots:
    void accept() override;
    void reject() override;

private:
    // The window's widgets; tests find them by object name.
    QLabel* lblSubject = nullptr;
    QLabel* lblPrompt = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lblConfirm = nullptr;
    QLineEdit* edtConfirm = nullptr;
    QCheckBox* chkShow = nullptr;
    QLabel* lblHint = nullptr;
    QFrame* frmNotice = nullptr;
    QLabel* lblNotice = nullptr;
    QProgressBar* barChecking = nullptr;
    QPushButton* btnOk = nullptr;
    NewPasswordPanel* pnlNewPassword = nullptr;  // a new password's only
    QCheckBox* chkSaveToKeyBox = nullptr;

    void updateState();
    void useGenerated(const QString& password);
    void useStrong();
    void fitHeight();
    void showPassword(bool shown);
    void setChecking(bool checking);
    void checkFinished(const PasswordCheck::Result& result);

    Purpose purpose_;
    password::PasswordFormat format_;
    Check check_;
    std::function<void()> stop_;
    PasswordCheck::Dropped dropped_;
    PasswordCheck* running_ = nullptr;
    bool strongChosen_ = false;
};

}  // namespace kelvora::app
