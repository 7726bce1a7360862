// Drives the about box headlessly and checks the user manual it opens: the
// pages' links lead somewhere, and Help finds the manual or says it cannot.

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <memory>
#include <optional>
#include "tests/support/Widgets.h"

#include "SettingsTestSupport.h"
#include "app/common/AppSetup.h"
#include "app/help/ManualLocation.h"
#include "app/help/TfrmHelp.h"
#include "app/settings/SettingsCommands.h"
#include "core/config/SysConfig.h"

using kelvora::app::TfrmHelp;
using namespace kelvora::guitest;
using kelvora::testing::child;

namespace {

const QString sourceManual = QStringLiteral(KELVORA_SOURCE_DIR "/docs/manual");

// Puts a stand-in for xdg-open first on PATH for as long as it lives: it
// records the address it was given and ends with `exitCode` (a browser that
// answers, or none). Without `exitCode`, PATH holds no xdg-open at all.
class FakeOpener {
public:
    explicit FakeOpener(std::optional<int> exitCode) : path_(qgetenv("PATH")) {
        const QString script = dir_.filePath(QStringLiteral("xdg-open"));
        if (exitCode) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                           .arg(recordFile())
                           .arg(*exitCode)
                           .toUtf8());
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    ~FakeOpener() { qputenv("PATH", path_); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    QString recordFile() const { return dir_.filePath(QStringLiteral("opened")); }
    QString opened() const { return QString::fromUtf8(readBytes(recordFile())); }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

// Points Help at `folder` for as long as it lives.
class ManualFolder {
public:
    explicit ManualFolder(const QString& folder) { qputenv("KELVORA_MANUAL_DIR", QFile::encodeName(folder)); }
    ~ManualFolder() { qunsetenv("KELVORA_MANUAL_DIR"); }
    ManualFolder(const ManualFolder&) = delete;
    ManualFolder& operator=(const ManualFolder&) = delete;
};

}  // namespace

// Stands in for the desktop's browser: records the addresses the program
// asks to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void showsLogoAndAddress();
    void enterClosesTheBox();
    void helpWithoutTheManualSaysSo();
    void addressOpensInTheBrowserAndKeepsTheBoxOpen();
    void helpOpensTheManualInTheBrowser();
    void helpShowsTheManualItselfWhenNoBrowserAnswers_data();
    void helpShowsTheManualItselfWhenNoBrowserAnswers();
    void helpCommandReloadsTheSettings();

    void buildTreeHoldsTheManual();
    void manualLinksLeadToPagesAndAnchors();

private:
    OpenedUrls opened_;
};

void AboutBoxTest::initTestCase() {
    kelvora::app::setUpApplication(*qApp);
    for (const char* scheme : {"file", "http", "https"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened_, "open");
    }
}

void AboutBoxTest::init() {
    opened_.urls.clear();
}

void AboutBoxTest::cleanupTestCase() {
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void AboutBoxTest::showsLogoAndAddress() {
    ManualFolder manual(sourceManual);
    TfrmHelp box;
    box.show();

    QVERIFY(!(box.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // The logo is drawn from the SVG built into the program.
    const QPixmap logo = child<QLabel>(box, "imgbrand")->pixmap();
    QVERIFY(!logo.isNull());
    QVERIFY(logo.toImage().pixelColor(logo.width() / 2, logo.height() * 5 / 6).alpha() > 0);

    // The address: the build setting, by default the manual's index, with a
    // hand cursor.
    const QString configured = QStringLiteral(KELVORA_HOMEPAGE_URL);
    const QString address = kelvora::app::homePageAddress();
    if (configured.isEmpty()) {
        QCOMPARE(address, QUrl::fromLocalFile(QDir(sourceManual).absoluteFilePath("index.html")).toString());
    } else {
        QCOMPARE(address, configured);
    }
    QCOMPARE(child<QLabel>(box, "lblUrl")->toolTip(), address);
    QVERIFY(child<QLabel>(box, "lblUrl")->text().startsWith(address.left(8)));
    QCOMPARE(child<QLabel>(box, "lblUrl")->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(child<QLabel>(box, "lblUrl")->geometry().right() < box.width());
}

void AboutBoxTest::enterClosesTheBox() {
    TfrmHelp box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.activateWindow();
    QTest::keyClick(&box, Qt::Key_Return);
    QTRY_VERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(opened_.urls.isEmpty());
}

void AboutBoxTest::helpWithoutTheManualSaysSo() {
    QTemporaryDir empty;
    ManualFolder manual(empty.path());
    TfrmHelp box;
    box.show();

    QCOMPARE(clickForPlainMessage(child<QPushButton>(box, "btnHelp")), QStringLiteral("Help file not exists"));
    QVERIFY(opened_.urls.isEmpty());
    QVERIFY(box.isVisible());
}

void AboutBoxTest::addressOpensInTheBrowserAndKeepsTheBoxOpen() {
    ManualFolder folder(sourceManual);
    TfrmHelp box;
    box.show();
    QTest::mouseClick(child<QWidget>(box, "lblUrl"), Qt::LeftButton);
    QCOMPARE(opened_.urls, QList<QUrl>{QUrl(kelvora::app::homePageAddress())});
    QVERIFY(box.isVisible());
}

void AboutBoxTest::helpOpensTheManualInTheBrowser() {
    ManualFolder folder(sourceManual);
    FakeOpener browser(0);
    TfrmHelp box;
    box.show();
    QTest::mouseClick(child<QPushButton>(box, "btnHelp"), Qt::LeftButton);
    QTRY_COMPARE(browser.opened(), QUrl::fromLocalFile(QDir(sourceManual).absoluteFilePath("index.html")).toString());
    QTest::qWait(100);  // a refusal would come now
    QVERIFY(box.manualWindow() == nullptr);
    QVERIFY(box.isVisible());
}

void AboutBoxTest::helpShowsTheManualItselfWhenNoBrowserAnswers_data() {
    QTest::addColumn<int>("exitCode");  // -1: no xdg-open at all
    QTest::newRow("xdg-open finds no browser") << 3;
    QTest::newRow("the browser fails") << 4;
    QTest::newRow("no xdg-open") << -1;
}

// The manual then shows in a window of Kelvora's own, which takes input
// beside the modal about box and stays open after it.
void AboutBoxTest::helpShowsTheManualItselfWhenNoBrowserAnswers() {
    QFETCH(int, exitCode);
    ManualFolder folder(sourceManual);
    FakeOpener opener(exitCode < 0 ? std::nullopt : std::optional<int>(exitCode));
    QWidget mainWindow;
    QPointer<QWidget> manual;
    ModalScript script;
    script.then([&](QWidget* modal) {
        auto* box = qobject_cast<TfrmHelp*>(modal);
        KELVORA_REQUIRE_MODAL(box != nullptr, modal);
        QTest::mouseClick(child<QPushButton>(box, "btnHelp"), Qt::LeftButton);
        KELVORA_REQUIRE_MODAL(QTest::qWaitFor([box] { return box->manualWindow() != nullptr; }), modal);
        manual = box->manualWindow();
        // A window of the modal box's own: the box does not block it.
        KELVORA_REQUIRE_MODAL(manual->isVisible() && manual->parentWidget() == box, modal);
        box->accept();
    });
    kelvora::app::runHelpDialog(&mainWindow);
    QVERIFY(script.finished());
    QVERIFY(manual);
    QVERIFY(manual->isVisible());  // after the about box has gone
    QCOMPARE(manual->parentWidget(), &mainWindow);
    auto* text = child<QTextBrowser>(manual, "txtManual");
    QCOMPARE(text->source(), QUrl::fromLocalFile(QDir(sourceManual).absoluteFilePath("index.html")));
    QCOMPARE(manual->windowTitle(), text->documentTitle());
    // Quoted messages read as quotes, though Qt's rich text knows no <q>.
    QVERIFY(text->toPlainText().contains(QString::fromUtf8("\u201CSelect a file first, Please\u201D")));
    // Its links lead on, and back.
    text->setSource(QUrl(QStringLiteral("key-box.html")));
    QVERIFY(child<QPushButton>(manual, "btnBack")->isEnabled());
    QTest::mouseClick(child<QPushButton>(manual, "btnBack"), Qt::LeftButton);
    QCOMPARE(text->source(), QUrl::fromLocalFile(QDir(sourceManual).absoluteFilePath("index.html")));
    QVERIFY(opened_.urls.isEmpty());
    delete manual.data();
}

void AboutBoxTest::helpCommandReloadsTheSettings() {
    TemporaryHome home;
    kelvora::config::LoadSysConfig();
    QCOMPARE(kelvora::config::SysConfig.Compression, std::string("0"));

    ModalScript script;
    script.then([&](QWidget* modal) {
        KELVORA_REQUIRE_MODAL(qobject_cast<TfrmHelp*>(modal) != nullptr, modal);
        // A change made by hand while the box is open.
        writeBytes(home.file("Kelvora.ini"), "[COMMON]\nCompression=2\n");
        QTest::keyClick(modal, Qt::Key_Return);
    });
    kelvora::app::runHelpDialog(nullptr);
    QVERIFY(script.finished());
    QCOMPARE(kelvora::config::SysConfig.Compression, std::string("2"));
}

void AboutBoxTest::buildTreeHoldsTheManual() {
    // The program run from the build tree finds the manual copied there.
    const QDir copy(QStringLiteral(KELVORA_BINARY_DIR "/manual"));
    const QStringList pages = QDir(sourceManual).entryList({"*.html", "*.css"}, QDir::Files);
    QVERIFY(pages.contains("index.html"));
    for (const QString& page : pages) {
        QCOMPARE(readBytes(copy.filePath(page)), readBytes(QDir(sourceManual).filePath(page)));
    }
}

void AboutBoxTest::manualLinksLeadToPagesAndAnchors() {
    const QDir dir(sourceManual);
    const QStringList pages = dir.entryList({"*.html"}, QDir::Files);
    QHash<QString, QSet<QString>> anchors;
    QHash<QString, QString> texts;
    const QRegularExpression idPattern(QStringLiteral("id=\"([^\"]+)\""));
    for (const QString& page : pages) {
        texts[page] = QString::fromUtf8(readBytes(dir.filePath(page)));
        for (const auto& match : idPattern.globalMatch(texts[page]))
            anchors[page] << match.captured(1);
    }

    const QRegularExpression hrefPattern(QStringLiteral("(?:href|src)=\"([^\"]+)\""));
    QSet<QString> linkedFromIndex;
    for (const QString& page : pages) {
        const QString& text = texts[page];
        QVERIFY2(text.contains(QStringLiteral("<title>")), qPrintable(page));
        QVERIFY2(text.contains(QStringLiteral("href=\"style.css\"")), qPrintable(page));
        for (const auto& match : hrefPattern.globalMatch(text)) {
            const QString link = match.captured(1);
            if (link.startsWith(QStringLiteral("http"))) continue;
            const QString target = link.section('#', 0, 0).isEmpty() ? page : link.section('#', 0, 0);
            const QString anchor = link.section('#', 1);
            QVERIFY2(dir.exists(target), qPrintable(page + " links to " + link));
            if (!anchor.isEmpty()) QVERIFY2(anchors[target].contains(anchor), qPrintable(page + " links to " + link));
            if (page == "index.html") linkedFromIndex << target;
        }
    }
    for (const QString& page : pages)
        QVERIFY2(linkedFromIndex.contains(page), qPrintable(page + " is not reachable"));
}

QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
