// The new-password box of Lock and Self Unlock: its strength meter, the
// warning for the classic format with its switch to Strong, Generate and
// Copy.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "app/common/NewPasswordPanel.h"
#include "app/common/PasswordDialog.h"
#include "core/password/PasswordGenerator.h"
#include "tests/support/Widgets.h"

#include <algorithm>

using kelvora::app::NewPasswordPanel;
using kelvora::app::PasswordDialog;
using namespace kelvora::guitest;
using kelvora::testing::child;

namespace {

class NewPasswordTest : public QObject {
    Q_OBJECT

private:
    // A lock's box for one file: classic or Strong.
    static std::unique_ptr<PasswordDialog> lockDialog(bool strong) {
        auto dialog = std::make_unique<PasswordDialog>(
            nullptr, QStringLiteral("Plase set a password"), QStringList{QStringLiteral("/tmp/report.odt")},
            PasswordDialog::Purpose::NewPassword,
            strong ? kelvora::password::PasswordFormat::Strong : kelvora::password::PasswordFormat::Classic);
        dialog->show();
        return dialog;
    }

    static void retype(PasswordDialog* dialog, const QString& text) {
        auto* password = child<QLineEdit>(dialog, "edtPassword");
        password->clear();
        typeInto(password, text);
    }

private slots:
    // As the user types, the bar and its text follow; a weak password is
    // said to be weak for the format, a strong one is not.
    void meterFollowsTyping_data() {
        QTest::addColumn<bool>("strong");
        QTest::addColumn<QString>("weak");
        QTest::addColumn<QString>("good");
        QTest::addColumn<QString>("goodLevel");
        QTest::newRow("classic") << false << "password1"
                                 << "Vx7#qP2m!Lz9@wR4"
                                 << "very strong";
        QTest::newRow("Strong") << true << "summer2024"
                                << "gravel mitten orbit lantern"
                                << "very strong";
    }

    void meterFollowsTyping() {
        QFETCH(bool, strong);
        QFETCH(QString, weak);
        QFETCH(QString, good);
        QFETCH(QString, goodLevel);
        const auto dialog = lockDialog(strong);
        auto* bar = child<QProgressBar>(dialog.get(), "barStrength");
        auto* level = child<QLabel>(dialog.get(), "lblStrength");
        auto* warning = child<QLabel>(dialog.get(), "lblWeakFormat");
        QCOMPARE(bar->value(), 0);
        QVERIFY(!warning->isVisible());

        retype(dialog.get(), weak);
        const int weakValue = bar->value();
        QVERIFY(weakValue > 0);
        QVERIFY2(level->text().contains(QStringLiteral("very weak")), qPrintable(level->text()));
        QVERIFY(warning->isVisible());
        QCOMPARE(warning->text().contains(QStringLiteral("classic format")), !strong);

        retype(dialog.get(), good);
        QVERIFY2(bar->value() > weakValue + 30, qPrintable(QString::number(bar->value())));
        QVERIFY2(level->text().contains(goodLevel), qPrintable(level->text()));
        QVERIFY(!warning->isVisible());
        QVERIFY(bar->palette().color(QPalette::Highlight) != QColor(0xd3, 0x2f, 0x2f));
    }

    // Generate puts one password into both fields, fit for the format:
    // OK may be pressed at once, and that password is the one taken.
    void generateFillsBothFields_data() {
        QTest::addColumn<bool>("strong");
        QTest::newRow("classic") << false;
        QTest::newRow("Strong") << true;
    }

    void generateFillsBothFields() {
        QFETCH(bool, strong);
        const auto dialog = lockDialog(strong);
        retype(dialog.get(), QStringLiteral("typed first"));
        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnGenerate"), Qt::LeftButton);
        const QString password = child<QLineEdit>(dialog.get(), "edtPassword")->text();
        QCOMPARE(child<QLineEdit>(dialog.get(), "edtConfirm")->text(), password);
        QCOMPARE(child<QLineEdit>(dialog.get(), "edtGenerated")->text(), password);
        QVERIFY(child<QLineEdit>(dialog.get(), "edtGenerated")->isVisible());
        if (strong) {
            QCOMPARE(password.count(QLatin1Char('-')), kelvora::password::DefaultWords - 1);
        } else {
            QCOMPARE(password.size(), 16);
        }
        QVERIFY(child<QPushButton>(dialog.get(), "btnOk")->isEnabled());
        QVERIFY(!child<QLabel>(dialog.get(), "lblWeakFormat")->isVisible());
        QVERIFY(child<QLabel>(dialog.get(), "lblStrength")->text().contains(QStringLiteral("very strong")));

        // A second press makes another password.
        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnGenerate"), Qt::LeftButton);
        QVERIFY(child<QLineEdit>(dialog.get(), "edtPassword")->text() != password);

        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->password(), child<QLineEdit>(dialog.get(), "edtGenerated")->text());
    }

    // Copy puts the generated password on the clipboard, and takes it off
    // again after a while unless something else was copied since.
    void copyPutsItOnTheClipboardForAWhile() {
        const auto dialog = lockDialog(true);
        child<NewPasswordPanel>(dialog.get(), "newPasswordPanel")->clipboardClearMs = 200;
        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnGenerate"), Qt::LeftButton);
        const QString password = child<QLineEdit>(dialog.get(), "edtGenerated")->text();
        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnCopy"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), password);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString());

        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnCopy"), Qt::LeftButton);
        QGuiApplication::clipboard()->setText(QStringLiteral("copied since"));
        QTest::qWait(400);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied since"));
    }

    // Typing over a generated password drops it: the row that shows it and
    // the offer to keep it in the key box go.
    void typingOverAGeneratedPasswordDropsIt() {
        const auto dialog = lockDialog(false);
        dialog->offerKeyBoxSave(QStringLiteral("report.odt"));
        auto* save = child<QCheckBox>(dialog.get(), "chkSaveToKeyBox");
        QVERIFY(!save->isVisible());
        QTest::mouseClick(child<QPushButton>(dialog.get(), "btnGenerate"), Qt::LeftButton);
        QVERIFY(save->isVisible());
        QVERIFY(save->text().contains(QStringLiteral("\"report.odt\"")));
        save->setChecked(true);
        QVERIFY(dialog->saveToKeyBox());
        typeInto(child<QLineEdit>(dialog.get(), "edtPassword"), QStringLiteral("x"));
        QVERIFY(!save->isVisible());
        QVERIFY(!child<QLineEdit>(dialog.get(), "edtGenerated")->isVisible());
        QVERIFY(!dialog->saveToKeyBox());
    }

    // A weak password for the classic format is offered Strong; taking it
    // lifts the 16-byte limit and judges the password for Strong.
    void switchToStrong() {
        const auto dialog = lockDialog(false);
        dialog->offerStrong();
        auto* useStrong = child<QPushButton>(dialog.get(), "btnUseStrong");
        retype(dialog.get(), QStringLiteral("Correct Horse"));
        QVERIFY(useStrong->isVisible());
        QTest::mouseClick(useStrong, Qt::LeftButton);
        QVERIFY(dialog->strongChosen());
        QVERIFY(!useStrong->isVisible());
        QVERIFY(child<QLabel>(dialog.get(), "lblPrompt")->text().contains(QStringLiteral("1024")));
        const QString longer = QStringLiteral("Correct Horse Battery Staple Lamp");
        retype(dialog.get(), longer);
        typeInto(child<QLineEdit>(dialog.get(), "edtConfirm"), longer);
        QVERIFY(child<QPushButton>(dialog.get(), "btnOk")->isEnabled());
        QVERIFY(!child<QLabel>(dialog.get(), "lblWeakFormat")->isVisible());
    }
};

}  // namespace

QTEST_MAIN(NewPasswordTest)
#include "NewPasswordTest.moc"
