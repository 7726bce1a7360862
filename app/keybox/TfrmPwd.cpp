/*
 * Asks for a key box password and leaves the trimmed entries in two public strings for the caller.
 * The caller picks the mode, the rows, the length rule and perhaps a verifier before it runs the
 * dialog. OK then checks the entries in order, fills the strings, lets the verifier judge the new
 * one and accepts. A refused password is wiped from the strings before the user is asked to try
 * again, so backing out at that point hands nothing over.
 */
#include "app/keybox/TfrmPwd.h"

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/common/NewPasswordPanel.h"
#include "app/keybox/Utf8LengthValidator.h"
#include "core/password/PasswordRule.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvora::app {
namespace {

// Overwrites the characters first: clear() alone would let go of the buffer with the text still in
// it.
void wipe(QString& text) {
    text.fill(QChar(u'\0'));
    text.clear();
}

}  // namespace

// A close box, so that the user can always back out (it counts as cancel).
TfrmPwd::TfrmPwd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(ui(keybox::messages::DialogTitle));
    setObjectName(QStringLiteral("frmPwd"));

    // Creation order is the tab order: old password, password, again, show,
    // OK, Cancel.
    lblOldpwd = new QLabel(ui(keybox::messages::OldPasswordLabel), this);
    lblOldpwd->setObjectName(QStringLiteral("lblOldpwd"));
    edtOldPwd = addPasswordEdit();
    edtOldPwd->setAccessibleName(ui(messages::KeyBoxOldPasswordName));
    lbl1 = new QLabel(ui(keybox::messages::PasswordLabel), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    edt1 = addPasswordEdit();
    edt1->setAccessibleName(ui(messages::KeyBoxPasswordName));
    lbl2 = new QLabel(ui(keybox::messages::AgainLabel), this);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    edt2 = addPasswordEdit();
    edt2->setAccessibleName(ui(messages::KeyBoxAgainName));
    for (QLineEdit* edit : {edtOldPwd, edt1, edt2})
        edit->setAccessibleDescription(ui(messages::KeyBoxPasswordDescription));
    chkShow = new QCheckBox(QCoreApplication::translate("TfrmPwd", "&Show password"), this);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    chkShow->setAccessibleDescription(ui(messages::ShowPasswordDescription));
    connect(chkShow, &QCheckBox::toggled, this, &TfrmPwd::showPasswords);
    btnOk = new QPushButton(QCoreApplication::translate("TfrmPwd", "OK"), this);
    btnCacel = new QPushButton(QCoreApplication::translate("TfrmPwd", "Cancel"), this);
    edtOldPwd->setObjectName(QStringLiteral("edtOldPwd"));
    edt1->setObjectName(QStringLiteral("edt1"));
    edt2->setObjectName(QStringLiteral("edt2"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCacel->setObjectName(QStringLiteral("btnCacel"));
    // Cancel gives up autoDefault so that it does not become the default button on getting the
    // focus; Enter there still presses OK.
    btnOk->setDefault(true);
    btnCacel->setAutoDefault(false);
    lblOldpwd->setBuddy(edtOldPwd);
    lbl1->setBuddy(edt1);
    lbl2->setBuddy(edt2);

    auto* fields = new QGridLayout;
    fields->addWidget(lblOldpwd, 0, 0);
    fields->addWidget(edtOldPwd, 0, 1);
    fields->addWidget(lbl1, 1, 0);
    fields->addWidget(edt1, 1, 1);
    fields->addWidget(lbl2, 2, 0);
    fields->addWidget(edt2, 2, 1);
    fields->addWidget(chkShow, 3, 1);
    fields->setColumnMinimumWidth(1, 180);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCacel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    // A classic key box's password follows the classic rule, the key made of
    // its bytes (a strong box's callers lift that with allowLongPasswords).
    pnlNewPassword = new NewPasswordPanel(password::PasswordFormat::Classic, this);
    pnlNewPassword->setMinimumWidth(360);
    pnlNewPassword->hide();
    // Filling both entries lets a generated password pass the comparison in btnOkClick, even
    // though the user typed neither.
    connect(pnlNewPassword, &NewPasswordPanel::generated, this, [this](const QString& password) {
        edt1->setText(password);
        edt2->setText(password);
    });
    // Typed and generated passwords both reach the panel through this signal, also while the panel
    // is hidden.
    connect(edt1, &QLineEdit::textChanged, pnlNewPassword, &NewPasswordPanel::setPassword);
    layout->addWidget(pnlNewPassword);
    layout->addStretch();
    layout->addLayout(buttons);
    // Fixed size that follows the rows the caller shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The old password row is opt-in: btnOkClick demands an old password only once showOldPassword
    // has shown it.
    lblOldpwd->hide();
    edtOldPwd->hide();
    connect(btnOk, &QPushButton::clicked, this, &TfrmPwd::btnOkClick);
    connect(btnCacel, &QPushButton::clicked, this, &TfrmPwd::btnCacelClick);
    FormCreate();
}

// The results last as long as the dialog, so a caller must read them before it goes.
TfrmPwd::~TfrmPwd() {
    wipe(Password);
    wipe(OldPassword);
}

QLineEdit* TfrmPwd::addPasswordEdit() {
    auto* edit = new QLineEdit(this);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The limit counts UTF-8 bytes, not characters. The edit owns its validator.
    edit->setValidator(new Utf8LengthValidator(static_cast<int>(password::ClassicRule.maxBytes), edit));
    return edit;
}

void TfrmPwd::FormCreate() {
    Password.clear();
    OldPassword.clear();
}

// An entry of blanks alone comes out empty, so the checks treat it as missing.
QString TfrmPwd::trimmedPassword(const QString& typed) {
    return QString::fromStdString(keybox::trimPassword(typed.toStdString()));
}

void TfrmPwd::btnOkClick() {
    // Other modes skip these checks, so an empty entry closes the dialog there with Password
    // empty.
    if (Mode == QLatin1String("INIT")) {
        // The raw texts are compared: "abc" and "abc " are told as different although both trim to
        // "abc".
        if (edt1->text() != edt2->text()) {
            showPlainMessage(this, ui(keybox::messages::NotSame));
            return;
        }
        if (trimmedPassword(edt1->text()).isEmpty()) {
            showPlainMessage(this, ui(keybox::messages::NoPassword));
            return;
        }
    }
    // isHidden, not isVisible: the caller shows or hides the row before the
    // dialog itself is on screen.
    if (!edtOldPwd->isHidden() && trimmedPassword(edtOldPwd->text()).isEmpty()) {
        showPlainMessage(this, ui(keybox::messages::NoOldPassword));
        return;
    }
    OldPassword = trimmedPassword(edtOldPwd->text());
    Password = trimmedPassword(edt1->text());
    // The verifier gets the trimmed password, the very string the caller will read. An empty one
    // is not verified.
    if (verifier_ && !Password.isEmpty() && !verifier_(Password)) {
        wipe(Password);
        wipe(OldPassword);
        if (!askTryAgain(this, refusal_, MessageStyle::Plain)) {
            reject();
            return;
        }
        // The refused text stays in the field, selected, so that typing replaces it.
        edt1->selectAll();
        edt1->setFocus();
        return;
    }
    accept();
}

// Must be set before OK is pressed; without a verifier btnOkClick accepts at once.
void TfrmPwd::setVerifier(std::function<bool(const QString& password)> verifier, const QString& refusal) {
    verifier_ = std::move(verifier);
    refusal_ = refusal;
}

void TfrmPwd::showPasswords(bool shown) {
    for (QLineEdit* edit : {edtOldPwd, edt1, edt2})
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

void TfrmPwd::btnCacelClick() {
    reject();
}

// No button is the cancel button: Escape leaves the dialog open.
void TfrmPwd::keyPressEvent(QKeyEvent* event) {
    // QDialog would reject on Escape, so the key is consumed here. Other keys go on, among them
    // Enter for the default button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmPwd::showOldPassword() {
    lblOldpwd->show();
    edtOldPwd->show();
}

void TfrmPwd::showStrength() {
    pnlNewPassword->show();
}

// Widens the old password's field too, and moves the panel to the same rule, so that its rating
// fits what the fields accept. The replaced validators remain children of their edits and are
// deleted with them.
void TfrmPwd::allowLongPasswords() {
    for (QLineEdit* edit : {edtOldPwd, edt1, edt2}) {
        edit->setValidator(new Utf8LengthValidator(static_cast<int>(password::StrongRule.maxBytes), edit));
    }
    pnlNewPassword->setFormat(password::PasswordFormat::Strong);
}

// Not for Mode "INIT": btnOkClick would still compare a typed password with the hidden, empty edt2
// and refuse it.
void TfrmPwd::hideConfirmation() {
    lbl2->hide();
    edt2->hide();
}

}  // namespace kelvora::app
