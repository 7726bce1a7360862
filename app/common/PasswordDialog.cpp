#include "app/common/PasswordDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/Dialogs.h"

namespace kelvora::app {

namespace {

QString subjectOf(const QStringList& files) {
    if (files.size() == 1) return QFileInfo(files.first()).fileName();
    return QStringLiteral("%1 files").arg(files.size());
}

QLineEdit* makePasswordEdit(const QString& objectName, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return edit;
}

}  // namespace

PasswordDialog::PasswordDialog(QWidget* owner, const QString& caption, const QStringList& files, Purpose purpose,
                               qsizetype maxBytes)
    : QDialog(owner), purpose_(purpose), maxBytes_(maxBytes) {
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(caption);

    lblSubject = new QLabel(this);
    lblSubject->setObjectName(QStringLiteral("lblSubject"));
    const QString subject = subjectOf(files);
    // A long name is cut in its middle; the whole list stays in the tooltip.
    lblSubject->setText(fontMetrics().elidedText(subject, Qt::ElideMiddle, 420));
    lblSubject->setToolTip(files.join(QLatin1Char('\n')));
    QFont bold = lblSubject->font();
    bold.setBold(true);
    lblSubject->setFont(bold);

    lblPrompt = new QLabel(QStringLiteral("password:(Max length:%1)").arg(maxBytes), this);

    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edtPassword = makePasswordEdit(QStringLiteral("edtPassword"), this);
    lblPrompt->setBuddy(edtPassword);
    lblConfirm = new QLabel(QStringLiteral("Confirm password:"), this);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    edtConfirm = makePasswordEdit(QStringLiteral("edtConfirm"), this);
    lblConfirm->setBuddy(edtConfirm);
    chkShow = new QCheckBox(QStringLiteral("&Show password"), this);
    chkShow->setObjectName(QStringLiteral("chkShow"));
    lblHint = new QLabel(this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    QPalette hintPalette = lblHint->palette();
    hintPalette.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    lblHint->setPalette(hintPalette);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(lblPrompt, edtPassword);
    form->addRow(lblConfirm, edtConfirm);
    form->addRow(QString(), chkShow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSubject);
    layout->addLayout(form);
    layout->addWidget(lblHint);
    layout->addStretch();
    layout->addWidget(buttons);

    const bool confirm = purpose == Purpose::NewPassword;
    lblConfirm->setVisible(confirm);
    edtConfirm->setVisible(confirm);

    connect(edtPassword, &QLineEdit::textChanged, this, &PasswordDialog::updateState);
    connect(edtConfirm, &QLineEdit::textChanged, this, &PasswordDialog::updateState);
    connect(chkShow, &QCheckBox::toggled, this, &PasswordDialog::showPassword);
    updateState();

    // Wide enough for the caption in the title bar (with room for its
    // buttons) and for the subject line.
    const QFontMetrics metrics(font());
    const int captionWidth = metrics.horizontalAdvance(caption) + 160;
    setMinimumWidth(std::max({360, captionWidth, lblSubject->sizeHint().width() + 40}));
    edtPassword->setFocus();
}

QString PasswordDialog::password() const {
    return edtPassword->text();
}

void PasswordDialog::updateState() {
    const QString text = edtPassword->text();
    const bool lengthOk = passwordLengthValid(text, maxBytes_);
    const bool same = purpose_ == Purpose::ExistingPassword || edtConfirm->text() == text;
    btnOk->setEnabled(lengthOk && same);
    const qsizetype bytes = text.toUtf8().size();
    if (bytes > maxBytes_) {
        lblHint->setText(QStringLiteral("Too long: %1 bytes, at most %2.").arg(bytes).arg(maxBytes_));
    } else if (!same && !edtConfirm->text().isEmpty()) {
        lblHint->setText(QStringLiteral("The two passwords differ."));
    } else {
        lblHint->setText(QStringLiteral("1 to %1 bytes.").arg(maxBytes_));
    }
}

void PasswordDialog::showPassword(bool shown) {
    const QLineEdit::EchoMode mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    edtPassword->setEchoMode(mode);
    edtConfirm->setEchoMode(mode);
}

QString askFilePassword(QWidget* owner, const QString& caption, const QStringList& files,
                        PasswordDialog::Purpose purpose, qsizetype maxBytes) {
    PasswordDialog dialog(owner, caption, files, purpose, maxBytes);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.password();
}

}  // namespace kelvora::app
