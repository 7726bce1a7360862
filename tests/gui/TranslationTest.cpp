// The windows speak the language the program is started in: the shipped
// translations are found where the build puts them, Qt's own texts (the
// standard buttons) come along, and a language Kelvora lacks leaves English.

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <memory>

#include "GuiTestSupport.h"
#include "app/common/AppMessages.h"
#include "app/common/AppSetup.h"
#include "app/common/Translations.h"
#include "app/main/TfrmMain.h"
#include "core/config/SysConfig.h"
#include "core/locked/LockedErrors.h"

using kelvora::app::TfrmMain;
using namespace kelvora::guitest;

// Translators belong to the one application object and so outlast a test. Each data row therefore
// relies on cleanup() having removed those of the row before, or an earlier language could still
// answer.
class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void windowsSpeakTheChosenLanguage_data();
    void windowsSpeakTheChosenLanguage();
    void languageWithoutTranslationStaysEnglish();

private:
    void removeTranslators();

    std::unique_ptr<TemporaryHome> home_;
};

void TranslationTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    home_ = std::make_unique<TemporaryHome>();
    kelvora::config::LoadSysConfig();
}

void TranslationTest::cleanup() {
    removeTranslators();
}

void TranslationTest::removeTranslators() {
    // Only translators that have qApp as an ancestor are found. findChildren returns a list of its
    // own, so deleting children inside the loop doesn't disturb the iteration.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

// Every shipped language: the toolbar, a library text the window shows
// (the password box's title) and a standard button of Qt's.
void TranslationTest::windowsSpeakTheChosenLanguage_data() {
    // The locale is what is asked for, the language what installTranslations reports back. The
    // next two texts are Kelvora's and the last is Qt's, so a row fails if either set of
    // translations is missing.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lockButton");
    QTest::addColumn<QString>("setPassword");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German") << "de_DE"
                            << "de_DE"
                            << "Sperren"
                            << "Bitte ein Passwort festlegen"
                            << "Abbrechen";
    QTest::newRow("French") << "fr_FR"
                            << "fr_FR"
                            << "Verrouiller"
                            << "Veuillez définir un mot de passe"
                            << "Annuler";
    QTest::newRow("Spanish") << "es_ES"
                             << "es_ES"
                             << "Bloquear"
                             << "Establezca una contraseña"
                             << "Cancelar";
    QTest::newRow("Chinese") << "zh_CN"
                             << "zh_CN"
                             << "加锁文件"
                             << "请设置密码"
                             << "取消";
}

void TranslationTest::windowsSpeakTheChosenLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(QString, lockButton);
    QFETCH(QString, setPassword);
    QFETCH(QString, cancel);
    // Comes before the window is built, so that its texts are already looked up in the new
    // language during construction.
    QCOMPARE(kelvora::app::installTranslations(*qApp, QLocale(locale)), language);
    TfrmMain window;
    auto* lock = window.findChild<QToolButton*>(QStringLiteral("btnLockFile"));
    // Checked on its own, as the next line would otherwise follow a null pointer if the button
    // were renamed.
    QVERIFY(lock != nullptr);
    QCOMPARE(lock->text(), lockButton);
    QCOMPARE(kelvora::app::ui(kelvora::locked::messages::SetPassword), setPassword);
    // The box is never shown; creating its standard button is enough to make Qt look up the label.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
}

// The empty string returned means that no language was installed. Cancel is checked as well
// because Qt has Italian texts of its own: loading them alone would put Italian buttons into an
// English window.
void TranslationTest::languageWithoutTranslationStaysEnglish() {
    QCOMPARE(kelvora::app::installTranslations(*qApp, QLocale(QStringLiteral("it_IT"))), QString());
    TfrmMain window;
    QCOMPARE(window.findChild<QToolButton*>(QStringLiteral("btnLockFile"))->text(), QStringLiteral("Lock File"));
    // Without a translator the source text itself comes back, so this must match it letter for
    // letter.
    QCOMPARE(kelvora::app::ui(kelvora::locked::messages::SetPassword), QStringLiteral("Plase set a password"));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
