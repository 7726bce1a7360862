/*
 * Shows the manual's local pages in a rich text window and, separately, tries to pass a page to
 * the desktop's browser through xdg-open. The window keeps the index address for its first page
 * and for Contents; the text browser's signals drive the buttons and the title. The xdg-open
 * attempt does not block: signals of the process bring its outcome, so the caller needs a running
 * event loop.
 */
#include "app/help/ManualWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "app/common/AppMessages.h"

namespace kelvora::app {

namespace {

// A browser that starts takes xdg-open's exit with it in a second or two; an
// xdg-open still running after this runs the browser itself.
constexpr int BrowserAnswerMs = 10000;

// Qt's rich text knows no <q>: the quotation marks it stands for are put
// in, so that the quoted messages read as quotes.
class ManualBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    // Also called for what a page refers to, such as images, so only HTML is rewritten. Its bytes
    // are read as UTF-8, and only bare lowercase q tags match.
    QVariant loadResource(int type, const QUrl& name) override {
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::HtmlResource) return resource;
        QString html = resource.typeId() == QMetaType::QByteArray ? QString::fromUtf8(resource.toByteArray())
                                                                  : resource.toString();
        html.replace(QStringLiteral("<q>"), QStringLiteral("\u201C"))
            .replace(QStringLiteral("</q>"), QStringLiteral("\u201D"));
        return html;
    }
};

QPushButton* makeButton(const char* text, const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(ui(text), parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ManualWindow::ManualWindow(const QString& indexPage, QWidget* parent)
    : QWidget(parent, Qt::Window), index_(QUrl::fromLocalFile(indexPage)) {
    setObjectName(QStringLiteral("frmManual"));
    // Closing destroys the object, so code that keeps a pointer to this window must notice when it
    // is gone.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui(messages::ManualTitle));

    txtManual = new ManualBrowser(this);
    txtManual->setObjectName(QStringLiteral("txtManual"));
    txtManual->setAccessibleName(ui(messages::ManualTitle));
    txtManual->setOpenExternalLinks(true);  // web addresses go to the browser, if one comes
    btnBack = makeButton(messages::ManualBack, "btnBack", this);
    btnForward = makeButton(messages::ManualForward, "btnForward", this);
    btnContents = makeButton(messages::ManualContents, "btnContents", this);
    btnClose = makeButton(messages::ManualClose, "btnClose", this);
    btnBack->setShortcut(QKeySequence::Back);
    btnForward->setShortcut(QKeySequence::Forward);
    // No page has been left yet; the availability signals switch these on as the history grows.
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    connect(btnBack, &QPushButton::clicked, txtManual, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, txtManual, &QTextBrowser::forward);
    connect(btnContents, &QPushButton::clicked, txtManual, [this] { txtManual->setSource(index_); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(txtManual, &QTextBrowser::backwardAvailable, btnBack, &QPushButton::setEnabled);
    connect(txtManual, &QTextBrowser::forwardAvailable, btnForward, &QPushButton::setEnabled);
    connect(txtManual, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = txtManual->documentTitle();
        setWindowTitle(title.isEmpty() ? ui(messages::ManualTitle) : title);
    });
    // A plain widget, unlike a dialog, does not close on Escape by itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnForward);
    buttons->addWidget(btnContents);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(txtManual, 1);

    // Shrinks on a small screen: with 800 by 600 available it becomes 760 by 540.
    QSize size(760, 620);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);
    // Needs the final size, so it follows resize: for a parent centred on (500, 400), a window of
    // 760 by 620 goes to (121, 91).
    if (parent) move(parent->window()->geometry().center() - rect().center());
    // Loaded after the connections are made, so that the first page sets the title too.
    txtManual->setSource(index_);
    txtManual->setFocus();
}

QUrl ManualWindow::shownPage() const {
    return txtManual->source();
}

// Calls noBrowser at most once, and before returning when xdg-open is not found. Otherwise a copy
// of it runs later, so it must guard whatever it captures that can be gone by then.
void openInBrowser(const QUrl& page, const std::function<void()>& noBrowser) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        noBrowser();
        return;
    }
    // Not owned by any window: the answer may come after the window asking
    // has gone, and an xdg-open that runs the browser must outlive it.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({page.toString(QUrl::FullyEncoded)});
    // A browser run by xdg-open inherits these streams; the null device keeps it from depending on
    // pipes to this program.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Once a browser is taken to have answered, a late failure is no news.
    auto answered = std::make_shared<bool>(false);
    auto* watch = new QTimer(process);
    watch->setSingleShot(true);
    QObject::connect(watch, &QTimer::timeout, process, [answered] { *answered = true; });
    QObject::connect(process, &QProcess::finished, process,
                     [process, noBrowser, answered](int exitCode, QProcess::ExitStatus status) {
                         // Exit code 3 after two seconds calls noBrowser; the same code after
                         // twelve is ignored. A crash counts as failure whatever its code.
                         if (!*answered && (status != QProcess::NormalExit || exitCode != 0)) noBrowser();
                         process->deleteLater();
                     });
    // No finished signal follows FailedToStart, so this case reports and cleans up here. A crash
    // does bring finished; handling it here as well could report it twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, noBrowser](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        noBrowser();
        process->deleteLater();
    });
    process->start();
    // Running out only sets the flag; the process is not stopped.
    watch->start(BrowserAnswerMs);
}

}  // namespace kelvora::app
