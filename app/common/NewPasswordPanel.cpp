/*
 * Rates a new password and offers a generated one, as a strip of widgets inside a dialog. The
 * dialog passes in each typed text through setPassword, which works out strength_ and has
 * showStrength paint the bar, the text and the warning from it. Generate runs the other way: it
 * fills the generated row, emits generated() so that the dialog can fill its fields, and rates the
 * same text. Whether the generated row is hidden is itself the record of whether the password in
 * use is the generated one. setFormat and offerStrong only store their value, so a setPassword
 * call has to follow before the display changes.
 */
#include "app/common/NewPasswordPanel.h"

#include "app/common/Clipboard.h"
#include "core/password/PasswordGenerator.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvora::app {

namespace {

using password::StrengthLevel;

QString levelText(StrengthLevel level) {
    switch (level) {
        case StrengthLevel::VeryWeak:
            return QCoreApplication::translate("NewPasswordPanel", "very weak");
        case StrengthLevel::Weak:
            return QCoreApplication::translate("NewPasswordPanel", "weak");
        case StrengthLevel::Fair:
            return QCoreApplication::translate("NewPasswordPanel", "fair");
        case StrengthLevel::Strong:
            return QCoreApplication::translate("NewPasswordPanel", "strong");
        case StrengthLevel::VeryStrong:
            return QCoreApplication::translate("NewPasswordPanel", "very strong");
    }
    // The switch has no default, so a compiler can warn when a new level lacks a case. A value
    // outside the enum ends here with an empty text.
    return {};
}

// Red to green, readable on light and dark themes alike.
QColor levelColour(StrengthLevel level) {
    switch (level) {
        case StrengthLevel::VeryWeak:
            return {0xd3, 0x2f, 0x2f};
        case StrengthLevel::Weak:
            return {0xef, 0x6c, 0x00};
        case StrengthLevel::Fair:
            return {0xf9, 0xa8, 0x25};
        case StrengthLevel::Strong:
            return {0x7c, 0xb3, 0x42};
        case StrengthLevel::VeryStrong:
            return {0x2e, 0x7d, 0x32};
    }
    return {};
}

// The bar is full from the bits of a very strong password on.
constexpr int FullBarBits = 80;

// The view owns nothing: the QByteArray must outlive it. This is why setPassword keeps the UTF-8
// bytes in a local variable instead of passing a temporary.
std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

}  // namespace

NewPasswordPanel::NewPasswordPanel(password::PasswordFormat format, QWidget* parent)
    : QWidget(parent), clipboardClearMs(ClipboardClearMs), format_(format) {
    setObjectName(QStringLiteral("newPasswordPanel"));
    barStrength = new QProgressBar(this);
    barStrength->setObjectName(QStringLiteral("barStrength"));
    barStrength->setRange(0, FullBarBits);
    barStrength->setTextVisible(false);
    barStrength->setFixedHeight(8);
    barStrength->setAccessibleName(QCoreApplication::translate("NewPasswordPanel", "Password strength"));
    lblStrength = new QLabel(this);
    lblStrength->setObjectName(QStringLiteral("lblStrength"));
    btnGenerate = new QPushButton(QCoreApplication::translate("NewPasswordPanel", "&Generate"), this);
    btnGenerate->setObjectName(QStringLiteral("btnGenerate"));
    btnGenerate->setToolTip(QCoreApplication::translate(
        "NewPasswordPanel", "Make a password from the system's randomness and put it in both fields"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a password
    // field could then press this one instead of OK. The other buttons of the panel turn it off
    // for the same reason.
    btnGenerate->setAutoDefault(false);
    lblWeakFormat = new QLabel(this);
    lblWeakFormat->setObjectName(QStringLiteral("lblWeakFormat"));
    lblWeakFormat->setWordWrap(true);
    btnUseStrong = new QPushButton(
        QCoreApplication::translate("NewPasswordPanel", "Use &Strong (Encryption 2) for these files"), this);
    btnUseStrong->setObjectName(QStringLiteral("btnUseStrong"));
    btnUseStrong->setAutoDefault(false);
    lblGenerated = new QLabel(QCoreApplication::translate("NewPasswordPanel", "Generated:"), this);
    lblGenerated->setObjectName(QStringLiteral("lblGenerated"));
    edtGenerated = new QLineEdit(this);
    edtGenerated->setObjectName(QStringLiteral("edtGenerated"));
    edtGenerated->setReadOnly(true);
    edtGenerated->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edtGenerated->setAccessibleName(QCoreApplication::translate("NewPasswordPanel", "Generated password"));
    lblGenerated->setBuddy(edtGenerated);
    btnCopy = new QPushButton(QCoreApplication::translate("NewPasswordPanel", "&Copy"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    btnCopy->setToolTip(QCoreApplication::translate(
        "NewPasswordPanel", "Copy the password to the clipboard; it is cleared again after 30 seconds"));
    btnCopy->setAutoDefault(false);

    auto* strengthRow = new QHBoxLayout;
    strengthRow->addWidget(lblStrength, 1);
    strengthRow->addWidget(btnGenerate);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(btnUseStrong);
    switchRow->addStretch();
    auto* generatedRow = new QHBoxLayout;
    generatedRow->addWidget(lblGenerated);
    generatedRow->addWidget(edtGenerated, 1);
    generatedRow->addWidget(btnCopy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(barStrength);
    layout->addLayout(strengthRow);
    layout->addWidget(lblWeakFormat);
    layout->addLayout(switchRow);
    layout->addLayout(generatedRow);

    connect(btnGenerate, &QPushButton::clicked, this, &NewPasswordPanel::btnGenerateClick);
    connect(btnCopy, &QPushButton::clicked, this, &NewPasswordPanel::btnCopyClick);
    connect(btnUseStrong, &QPushButton::clicked, this, &NewPasswordPanel::switchToStrong);
    // The label, the field and the Copy button are hidden and shown together, since
    // generatedPassword and setPassword look at the field alone to learn whether the row is in
    // use.
    for (QWidget* widget :
         {static_cast<QWidget*>(lblGenerated), static_cast<QWidget*>(edtGenerated), static_cast<QWidget*>(btnCopy)})
        widget->hide();
    // Comes last because showStrength touches widgets made above. The empty text gives the
    // "nothing typed yet" state.
    setPassword(QString());
}

void NewPasswordPanel::setFormat(password::PasswordFormat format) {
    format_ = format;
}

void NewPasswordPanel::offerStrong(bool offered) {
    strongOffered_ = offered;
}

QString NewPasswordPanel::generatedPassword() const {
    // isHidden tells whether the field itself was hidden. isVisible would also be false while the
    // dialog is not on screen, and the generated password would seem to be gone.
    return edtGenerated->isHidden() ? QString() : edtGenerated->text();
}

void NewPasswordPanel::setPassword(const QString& password) {
    // Decided before the row is cleared below, as the comparison needs the old text. Changing one
    // character of a generated password makes this false, and the row goes away; typing the old
    // text again does not bring it back.
    const bool isGenerated = !edtGenerated->isHidden() && password == edtGenerated->text();
    if (!isGenerated && !edtGenerated->isHidden()) {
        edtGenerated->clear();
        for (QWidget* widget :
             {static_cast<QWidget*>(lblGenerated), static_cast<QWidget*>(edtGenerated), static_cast<QWidget*>(btnCopy)})
            widget->hide();
    }
    const QByteArray bytes = password.toUtf8();
    strength_ = password::estimateStrength(bytesOf(bytes), format_);
    // zxcvbn's figure is a guess; a generated password's entropy is exact.
    // Classic counts the bytes its rule allows at most, as the estimate does.
    const bool classicCut = format_ == password::PasswordFormat::Classic &&
                            static_cast<std::size_t>(bytes.size()) > password::ClassicRule.maxBytes;
    // For a classic limit of 16 bytes, a generated password of 16 ASCII characters is not cut and
    // takes its exact bits. A long passphrase rated as Classic is cut, so the figure for the whole
    // of it would be too high and the estimate stays.
    if (isGenerated && !classicCut) {
        strength_.bits = generatedBits_;
        strength_.level = password::levelOf(generatedBits_);
        strength_.weakForFormat = generatedBits_ < password::safeBits(format_);
    }
    showStrength(password.isEmpty());
}

// Strong takes a passphrase, easier to type and to keep than characters;
// a classic password is short, so there as many characters as its rule allows.
void NewPasswordPanel::btnGenerateClick() {
    password::GeneratedPassword made = format_ == password::PasswordFormat::Strong
                                           ? password::generatePassphrase(password::DefaultWords)
                                           : password::generateCharacters(password::ClassicCharacters);
    const QString text = QString::fromStdString(made.text);
    // Overwrites the generator's string once its text has been copied into the QString; done any
    // earlier, it would blank the password itself.
    std::fill(made.text.begin(), made.text.end(), '\0');
    // The bits, the text and the visible row must all be in place before generated() is emitted.
    // In PasswordDialog the signal fills the fields, whose textChanged leads straight back into
    // setPassword, and that reads all three.
    generatedBits_ = made.bits;
    edtGenerated->setText(text);
    edtGenerated->setCursorPosition(0);  // its start in view, not its end
    for (QWidget* widget :
         {static_cast<QWidget*>(lblGenerated), static_cast<QWidget*>(edtGenerated), static_cast<QWidget*>(btnCopy)})
        widget->show();
    emit generated(text);
    // Rates the text even when no slot of generated() has passed it back. When one has, this
    // repeats the same result.
    setPassword(text);
}

void NewPasswordPanel::btnCopyClick() {
    copySecret(edtGenerated->text(), clipboardClearMs);
}

void NewPasswordPanel::showStrength(bool empty) {
    const bool classic = format_ == password::PasswordFormat::Classic;
    // Zero is kept for an empty field. Anything typed shows at least a sliver: 0.3 bits rounds to
    // 0 and is raised to 1, while 95 bits is held at 80. The text below gives the rounded figure
    // without this limit.
    barStrength->setValue(empty ? 0 : std::clamp(int(std::lround(strength_.bits)), 1, FullBarBits));
    QPalette bar = barStrength->palette();
    bar.setColor(QPalette::Highlight, levelColour(strength_.level));
    barStrength->setPalette(bar);
    lblStrength->setText(empty ? QCoreApplication::translate("NewPasswordPanel", "Strength: nothing typed yet")
                               : QCoreApplication::translate("NewPasswordPanel", "Strength: %1 (about %2 bits)")
                                     .arg(levelText(strength_.level))
                                     .arg(std::lround(strength_.bits)));
    const QString classicWeak = QCoreApplication::translate(
        "NewPasswordPanel",
        "Weak for the classic format: it uses at most 16 bytes of the password and checks a guess so fast that "
        "billions can be tried a second.");
    const QString classicWay =
        strongOffered_
            ? QCoreApplication::translate("NewPasswordPanel",
                                          "Strong (Encryption 2) takes long passwords and makes every guess slow.")
            : QCoreApplication::translate("NewPasswordPanel", "Press Generate for 16 random characters.");
    lblWeakFormat->setText(classic ? classicWeak + QLatin1Char(' ') + classicWay
                                   : QCoreApplication::translate("NewPasswordPanel",
                                                                 "Weak: a password this easy to guess protects little. "
                                                                 "Take a longer one, or press Generate."));
    // An empty field brings no warning, whatever its estimate says.
    const bool weak = !empty && strength_.weakForFormat;
    lblWeakFormat->setVisible(weak);
    // The switch makes sense only while the format is still Classic and the dialog has offered it;
    // under Strong the warning stands without the button.
    btnUseStrong->setVisible(weak && classic && strongOffered_);
    // The bar shows no text of its own, so a screen reader gets the strength line from here.
    barStrength->setAccessibleDescription(lblStrength->text());
}

}  // namespace kelvora::app
