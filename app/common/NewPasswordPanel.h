#pragma once

#include "core/password/PasswordStrength.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kelvora::app {

// What a dialog that takes a new password shows under its fields: how
// strong the typed password is (a coloured bar and a line of text), a plain
// warning when it is weak for the format it will protect (with, where the
// dialog offers it, a button to switch to Strong), and Generate, which makes
// a password from the system's randomness and shows it for copying.
class NewPasswordPanel : public QWidget {
    Q_OBJECT

public:
    explicit NewPasswordPanel(password::PasswordFormat format, QWidget* parent = nullptr);

    // A new format: the caller then gives the password again (setPassword).
    void setFormat(password::PasswordFormat format);
    password::PasswordFormat format() const { return format_; }
    // Shows a "switch to Strong" button under the warning while the password
    // is weak for the classic format; switchToStrong() tells its press.
    void offerStrong(bool offered);

    // The password as typed. One that is not the generated one hides the
    // generated row.
    void setPassword(const QString& password);

    // The password Generate made, while it is still the one in the fields;
    // else empty.
    QString generatedPassword() const;
    // How long a copy stays on the clipboard (tests shorten it).
    int clipboardClearMs;

signals:
    // Generate made `password`; the dialog puts it into its fields.
    void generated(const QString& password);
    void switchToStrong();

private:
    QProgressBar* barStrength = nullptr;
    QLabel* lblStrength = nullptr;
    QLabel* lblWeakFormat = nullptr;
    QPushButton* btnUseStrong = nullptr;
    QPushButton* btnGenerate = nullptr;
    QLabel* lblGenerated = nullptr;
    QLineEdit* edtGenerated = nullptr;
    QPushButton* btnCopy = nullptr;

    void btnGenerateClick();
    void btnCopyClick();
    void showStrength(bool empty);

    password::PasswordFormat format_;
    password::Strength strength_;
    double generatedBits_ = 0;
    bool strongOffered_ = false;
};

}  // namespace kelvora::app
