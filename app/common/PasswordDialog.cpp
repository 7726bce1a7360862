/*
 * Asks for the password of one or more files, either an existing one or a new one typed twice.
 * Changes in the fields run through updateState, which decides on OK, the hint, the strength panel
 * and the key box tick. accept closes the dialog at once when no check is set; otherwise it starts
 * a PasswordCheck on another thread, and checkFinished closes the dialog or lets the user try
 * again. reject lets go of a running check without waiting for it. The offers, the notice and the
 * check are set up by the caller before the dialog is used.
 */
#include "app/common/PasswordDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/common/FilePaths.h"
#include "app/common/NewPasswordPanel.h"

namespace kelvora::app {

namespace {

// A single file is named, without its folder and in the form fit for display; any other number
// gives a count, so an empty list reads "0 files".
QString subjectOf(const QStringList& files) {
    if (files.size() == 1) return displayPath(fileNameOf(files.first()));
    return QCoreApplication::translate("PasswordDialog", "%1 files").arg(files.size());
}

// The hints ask an on-screen keyboard or input method not to suggest or store what is typed, which
// the hidden echo alone does not cover.
QLineEdit* makePasswordEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* owner, const QString& caption, const QStringList& files, Purpose purpose,
                               password::PasswordFormat format)
    : QDialog(owner), purpose_(purpose), format_(format) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(caption);

    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    const QString subject = subjectOf(files);
    // A long name is cut in its middle; the whole list stays in the tooltip.
    lblSubject->setText(fontMetrics().elidedText(subject, Qt::ElideMiddle, 420));
    lblSubject->setToolTip(displayPaths(files).join(QLatin1Char('\n')));
    QFont bold = lblSubject->font();
    bold.setBold(true);
    lblSubject->setFont(bold);

    const std::size_t maxBytes = password::rule(format).maxBytes;
    lblPrompt =
        new QLabel(QCoreApplication::translate("PasswordDialog", "password:(Max length:%1)").arg(maxBytes), this);

    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edtPassword = makePasswordEdit(QStringLiteral("edtPassword"), this);
    edtPassword->setAccessibleName(ui(messages::PasswordFieldName));
    edtPassword->setAccessibleDescription(ui(messages::PasswordFieldDescription).arg(subject).arg(maxBytes));
    lblPrompt->setBuddy(edtPassword);
    lblConfirm = new QLabel(QCoreApplication::translate("PasswordDialog", "Confirm password:"), this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    edtConfirm = makePasswordEdit(QStringLiteral("edtConfirm"), this);
    edtConfirm->setAccessibleName(ui(messages::ConfirmFieldName));
    edtConfirm->setAccessibleDescription(ui(messages::ConfirmFieldDescription));
    lblConfirm->setBuddy(edtConfirm);
    chkShow = new QCheckBox(QCoreApplication::translate("PasswordDialog", "&Show password"), this);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    chkShow->setAccessibleDescription(ui(messages::ShowPasswordDescription));
    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    QPalette hintPalette = lblHint->palette();
    hintPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    lblHint->setPalette(hintPalette);
    // A warning the eye meets before OK: an icon and the text in a frame.
    frmNotice = new QFrame(this);
    frmNotice->setObjectName(QStringLiteral("frmNotice"));
    frmNotice->setFrameShape(QFrame::StyledPanel);
    auto* noticeIcon = new QLabel(frmNotice);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize) * 2;
    noticeIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    noticeIcon->setAlignment(Qt::AlignTop);
    lblNotice = new QLabel(frmNotice);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    auto* noticeLayout = new QHBoxLayout(frmNotice);
    noticeLayout->addWidget(noticeIcon);
    noticeLayout->addWidget(lblNotice, 1);
    frmNotice->hide();
    barChecking = new QProgressBar(this);
    barChecking->setObjectName(QStringLiteral("barChecking"));
    barChecking->setRange(0, 0);  // busy: no end is known
    barChecking->setTextVisible(false);
    barChecking->setAccessibleName(ui(messages::CheckingPassword));
    barChecking->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // accept and reject are virtual, so a connection to the QDialog members still runs the
    // overrides below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The panel and the key box tick exist only for a new password and are made together. For an
    // existing one both stay null, which the other methods test before using them.
    const bool confirm = purpose == Purpose::NewPassword;
    if (confirm) {
        pnlNewPassword = new NewPasswordPanel(format, this);
        connect(pnlNewPassword, &NewPasswordPanel::generated, this, &PasswordDialog::useGenerated);
        connect(pnlNewPassword, &NewPasswordPanel::switchToStrong, this, &PasswordDialog::useStrong);
        chkSaveToKeyBox = new QCheckBox(this);
        chkSaveToKeyBox->setObjectName(QStringLiteral("chkSaveToKeyBox"));
        chkSaveToKeyBox->hide();
    }

    auto* form = new QFormLayout;
    form->addRow(lblPrompt, edtPassword);
    form->addRow(lblConfirm, edtConfirm);
    form->addRow(QString(), chkShow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSubject);
    layout->addLayout(form);
    layout->addWidget(lblHint);
    if (pnlNewPassword) {
        layout->addWidget(pnlNewPassword);
        layout->addWidget(chkSaveToKeyBox);
    }
    layout->addWidget(barChecking);
    layout->addWidget(frmNotice);
    layout->addStretch();
    layout->addWidget(buttons);

    // For an existing password the second field is made but not shown, so showPassword and
    // setChecking can use it without a test.
    lblConfirm->setVisible(confirm);
    edtConfirm->setVisible(confirm);

    connect(edtPassword, &QLineEdit::textChanged, this, &PasswordDialog::updateState);
    connect(edtConfirm, &QLineEdit::textChanged, this, &PasswordDialog::updateState);
    connect(chkShow, &QCheckBox::toggled, this, &PasswordDialog::showPassword);
    // Must follow the building of the layout: with a panel, updateState ends in fitHeight, which
    // uses layout().
    updateState();

    // Wide enough for the caption in the title bar (with room for its
    // buttons) and for the subject line.
    const QFontMetrics metrics(font());
    const int captionWidth = metrics.horizontalAdvance(caption) + 160;
    // The largest of three wins: a caption 250 pixels wide asks for 410, so with the panel 440
    // holds unless the subject needs more. The subject's hint is read after its font turned bold,
    // so the wider letters are counted.
    setMinimumWidth(std::max({pnlNewPassword ? 440 : 360, captionWidth, lblSubject->sizeHint().width() + 40}));
    edtPassword->setFocus();
}

QString PasswordDialog::password() const {
    return edtPassword->text();
}

void PasswordDialog::offerStrong() {
    if (pnlNewPassword) pnlNewPassword->offerStrong(true);
    updateState();
}

void PasswordDialog::offerKeyBoxSave(const QString& name) {
    // A dialog for an existing password has no such tick, and the offer is ignored.
    if (!chkSaveToKeyBox) return;
    chkSaveToKeyBox->setText(
        QCoreApplication::translate("PasswordDialog", "Save the generated password in the key box as \"%1\"")
            .arg(name));
    // The offer is remembered apart from the visibility, because the tick comes and goes with the
    // generated password; updateState shows it only when both hold.
    chkSaveToKeyBox->setProperty("offered", true);
    updateState();
}

bool PasswordDialog::saveToKeyBox() const {
    // A tick that was set and then hidden, because the user typed over the generated password,
    // does not count. isHidden keeps its answer after the dialog has closed, where isVisible would
    // be false.
    return chkSaveToKeyBox && !chkSaveToKeyBox->isHidden() && chkSaveToKeyBox->isChecked() &&
           !pnlNewPassword->generatedPassword().isEmpty();
}

// Generate fills both fields, so that what was made is what is taken.
void PasswordDialog::useGenerated(const QString& password) {
    if (!passwordLengthValid(password, format_)) return;  // cannot happen: Generate fits the format
    // This line already runs updateState, with the second field still holding its old text, so OK
    // may go off for a moment. The next line makes the fields equal and runs it again.
    edtPassword->setText(password);
    edtConfirm->setText(password);
}

// The batch is written in Kelvora 2, whose passwords may be longer.
void PasswordDialog::useStrong() {
    strongChosen_ = true;
    format_ = password::PasswordFormat::Strong;
    lblPrompt->setText(QCoreApplication::translate("PasswordDialog", "password:(Max length:%1)")
                           .arg(password::rule(format_).maxBytes));
    // The panel needs the new format before updateState hands it the password again, or the
    // strength would still be rated as Classic. The text in the fields is kept.
    pnlNewPassword->setFormat(password::PasswordFormat::Strong);
    pnlNewPassword->offerStrong(false);
    updateState();
    edtPassword->setFocus();
}

void PasswordDialog::setNotice(const QString& text) {
    lblNotice->setText(text);
    frmNotice->setVisible(!text.isEmpty());
    // Read out with the field, where the password is typed.
    edtPassword->setAccessibleDescription(edtPassword->accessibleDescription() + QLatin1Char(' ') + text);
}

// `check` is called on a thread of its own, so it must not touch widgets. `stop` is called on
// Cancel during a check, and `dropped` receives the result nobody waits for.
void PasswordDialog::setCheck(Check check, std::function<void()> stop, PasswordCheck::Dropped dropped) {
    check_ = std::move(check);
    stop_ = std::move(stop);
    dropped_ = std::move(dropped);
}

void PasswordDialog::updateState() {
    const QString text = edtPassword->text();
    const bool lengthOk = passwordLengthValid(text, format_);
    // The second field is hidden for an existing password, so its text is not compared.
    const bool same = purpose_ == Purpose::ExistingPassword || edtConfirm->text() == text;
    btnOk->setEnabled(lengthOk && same && !checking());
    const std::size_t maxBytes = password::rule(format_).maxBytes;
    // The limit counts UTF-8 bytes, not characters: nine times "é" is 18 bytes and too long for a
    // limit of 16.
    const auto bytes = static_cast<std::size_t>(text.toUtf8().size());
    // A text that is too long is reported before a difference between the fields. While the second
    // field is empty the hint does not speak of a difference yet, though OK is already off.
    if (bytes > maxBytes) {
        lblHint->setText(
            QCoreApplication::translate("PasswordDialog", "Too long: %1 bytes, at most %2.").arg(bytes).arg(maxBytes));
    } else if (!same && !edtConfirm->text().isEmpty()) {
        lblHint->setText(QCoreApplication::translate("PasswordDialog", "The two passwords differ."));
    } else {
        lblHint->setText(QCoreApplication::translate("PasswordDialog", "1 to %1 bytes.").arg(maxBytes));
    }
    if (pnlNewPassword) {
        // Must come before generatedPassword is asked, as this call drops the generated row when
        // the text no longer matches it.
        pnlNewPassword->setPassword(text);
        const bool generated = !pnlNewPassword->generatedPassword().isEmpty();
        chkSaveToKeyBox->setVisible(generated && chkSaveToKeyBox->property("offered").toBool());
        fitHeight();
    }
}

// The box follows the rows under the fields: it grows when a warning that
// wraps over lines appears, rather than cutting it off, and shrinks again.
void PasswordDialog::fitHeight() {
    // Applies pending changes first, so that rows just shown or hidden are counted in the height.
    layout()->activate();
    // A wrapped label needs more height the narrower it is, so the height is asked for the present
    // width where the layout supports that.
    const int needed = layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : sizeHint().height();
    if (needed != height()) resize(width(), needed);
}

void PasswordDialog::showPassword(bool shown) {
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    edtPassword->setEchoMode(mode);
    edtConfirm->setEchoMode(mode);
}

void PasswordDialog::accept() {
    if (!btnOk->isEnabled()) return;  // Enter while the password cannot be used, or a check runs
    if (!check_) {
        QDialog::accept();
        return;
    }
    setChecking(true);
    // The check may outlive this dialog after Cancel, and destroying its parent waits for the
    // thread. With the dialog as parent, closing it could block the window, so the owner or the
    // application takes that place.
    QObject* keeper = parent() ? parent() : QCoreApplication::instance();
    // The function and the password are captured as copies, so the thread reads nothing from the
    // dialog.
    running_ = PasswordCheck::start(
        keeper, [check = check_, password = edtPassword->text().toUtf8().toStdString()] { return check(password); },
        dropped_);
    // Connecting after the start loses no result: the thread's end is queued to the event loop,
    // which cannot deliver it before this method returns.
    connect(running_, &PasswordCheck::finished, this, &PasswordDialog::checkFinished);
}

// Cancel answers at once, also while a check runs: its result is dropped.
void PasswordDialog::reject() {
    if (running_) {
        // Marks the result as unwanted, so it goes to the dropped hook. The object is not deleted
        // here, since it deletes itself once its thread has ended.
        running_->abandon();
        disconnect(running_, nullptr, this, nullptr);
        running_ = nullptr;
        if (stop_) stop_();
    }
    QDialog::reject();
}

// Turning this off does not bring OK back; checkFinished calls updateState for that, which also
// replaces the "checking" hint.
void PasswordDialog::setChecking(bool checking) {
    barChecking->setVisible(checking);
    edtPassword->setReadOnly(checking);
    edtConfirm->setReadOnly(checking);
    chkShow->setEnabled(!checking);
    if (pnlNewPassword) pnlNewPassword->setEnabled(!checking);
    if (checking) {
        btnOk->setEnabled(false);
        lblHint->setText(ui(messages::CheckingPassword));
    }
}

void PasswordDialog::checkFinished(const PasswordCheck::Result& result) {
    // The check deletes itself after this slot returns, so the pointer is cleared first and a
    // later Cancel finds nothing to abandon. `result` stays valid throughout, even while a message
    // box is open.
    running_ = nullptr;
    setChecking(false);
    updateState();
    switch (result.kind) {
        case PasswordCheck::Result::Kind::Accepted:
            // The base method closes the dialog; calling accept() of this class would start the
            // check again.
            QDialog::accept();
            return;
        case PasswordCheck::Result::Kind::WrongPassword:
            // On a retry the dialog stays open with the wrong password selected, so that typing
            // replaces it.
            if (askTryAgain(this, result.message, MessageStyle::Information)) {
                edtPassword->selectAll();
                edtPassword->setFocus();
            } else {
                QDialog::reject();
            }
            return;
        case PasswordCheck::Result::Kind::Stop:
            // A failure is shown as an error and a refusal as plain information; both end the
            // dialog without a password.
            if (result.error)
                showError(this, result.message);
            else
                showInfo(this, result.message);
            QDialog::reject();
            return;
    }
}

}  // namespace kelvora::app
