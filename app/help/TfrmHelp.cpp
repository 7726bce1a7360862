/*
 * Builds the help box with logo, version, home page address, Close and Help, and opens the manual
 * from it. Help looks up the index page, offers it to the browser and falls back to a ManualWindow
 * if none answers. While the box lives, that window is its child, kept in manual_ and reused;
 * releaseManual gives it another owner so that it can outlive the box.
 */
#include "app/help/TfrmHelp.h"

#include "app/common/AppMessages.h"
#include "app/common/Dialogs.h"
#include "app/help/ManualLocation.h"
#include "app/help/ManualWindow.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvora::app {

namespace {

constexpr int logoSize = 121;
constexpr int boxWidth = 276;

}  // namespace

// The order matters: createControls needs address_, and layOut places and measures the widgets
// createControls made.
TfrmHelp::TfrmHelp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      address_(homePageAddress()) {
    setWindowTitle(QStringLiteral("Help Info"));
    createControls();
    layOut();
}

void TfrmHelp::createControls() {
    imgbrand = new QLabel(this);
    imgbrand->setObjectName(QStringLiteral("imgbrand"));
    imgbrand->setFixedSize(logoSize, logoSize);
    imgbrand->setPixmap(QIcon(QStringLiteral(":/logo.svg")).pixmap(logoSize, logoSize));
    imgbrand->setAttribute(Qt::WA_TranslucentBackground);

    lblVersion = new QLabel(QStringLiteral("Kelvora  v1.1"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont versionFont = lblVersion->font();
    versionFont.setBold(true);
    lblVersion->setFont(versionFont);

    lblUrl = new QLabel(this);
    lblUrl->setObjectName(QStringLiteral("lblUrl"));
    lblUrl->setToolTip(address_);
    lblUrl->setAccessibleName(QString::fromLatin1(messages::HomePageName));
    lblUrl->setAccessibleDescription(address_);
    lblUrl->setCursor(Qt::PointingHandCursor);
    // Without this the label would not paint the white background set in the palette below.
    lblUrl->setAutoFillBackground(true);
    QPalette urlPalette = lblUrl->palette();
    urlPalette.setColor(QPalette::Window, Qt::white);
    urlPalette.setColor(QPalette::WindowText, Qt::blue);
    lblUrl->setPalette(urlPalette);
    // A label has no clicked signal; eventFilter turns mouse releases on it into clicks.
    lblUrl->installEventFilter(this);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Enter closes the box. Help has autoDefault off, so giving it the focus does not make it the
    // default button instead.
    btnClose->setDefault(true);
    btnClose->setAutoDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &TfrmHelp::btnCloseClick);

    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    btnHelp->setAccessibleDescription(QString::fromLatin1(messages::ManualButtonDescription));
    connect(btnHelp, &QPushButton::clicked, this, &TfrmHelp::btnHelpClick);
}

void TfrmHelp::layOut() {
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(lblVersion);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(imgbrand, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(lblUrl, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // The address can be longer than the box is wide: shorten it in the
    // middle, where a path's least telling part is; the hint shows it whole.
    const QMargins margins = grid->contentsMargins();
    // With side margins of 11 each, for example, 276 leaves 254 pixels for the address.
    const int urlWidth = boxWidth - margins.left() - margins.right();
    lblUrl->setText(lblUrl->fontMetrics().elidedText(address_, Qt::ElideMiddle, urlWidth));
    // The height is asked for last, when all rows have their content; the width stays fixed
    // however long the address is.
    setFixedSize(boxWidth, sizeHint().height());
}

// Opens address_, not the label's text, which may have been shortened and would lead nowhere.
void TfrmHelp::lblUrlClick() {
    // A missing browser is not reported: the address stays visible to copy.
    QDesktopServices::openUrl(QUrl(address_));
}

void TfrmHelp::btnCloseClick() {
    accept();
}

// The index is looked up on each press, so a manual that was missing before can be found without
// reopening the box.
void TfrmHelp::btnHelpClick() {
    const QString index = findManualIndex();
    if (index.isEmpty()) {
        showPlainMessage(this, QString::fromLatin1(messages::HelpFileMissing));
        return;
    }
    // Without a browser, the manual opens in a window of Kelvora's own:
    // beside this box while it is open, else beside the main window.
    const QPointer<TfrmHelp> self(this);
    // Taken now because the answer may come after the box is gone. Both pointers turn null with
    // their widgets; if both are gone, nothing opens.
    const QPointer<QWidget> owner(parentWidget());
    openInBrowser(QUrl::fromLocalFile(index), [self, owner, index] {
        if (self) {
            self->showManual(index);
        } else if (owner) {
            (new ManualWindow(index, owner))->show();
        }
    });
}

// A child of the box: the box is modal, and only its own windows take input
// while it is up.
void TfrmHelp::showManual(const QString& indexPage) {
    // A manual already open comes forward on the page it shows; indexPage counts only for a new
    // window. As that window deletes itself on closing, this test relies on manual_ becoming null
    // then.
    if (!manual_) manual_ = new ManualWindow(indexPage, this);
    manual_->show();
    manual_->raise();
    manual_->activateWindow();
}

// Has to run before the box is destroyed, or the manual goes with it as its child. Without an
// owner to take it, the window stays with the box.
void TfrmHelp::releaseManual(QWidget* owner) {
    if (!manual_ || !owner) return;
    const QRect place = manual_->geometry();
    // Changing the parent hides the window and can lose its position, so the saved geometry is put
    // back and it is shown again.
    manual_->setParent(owner, Qt::Window);
    manual_->setGeometry(place);
    manual_->show();
}

bool TfrmHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblUrl && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The label gets the release even when the mouse was dragged off it, so the position is
        // checked: letting go at (-5, 3) opens nothing.
        if (mouse->button() == Qt::LeftButton && lblUrl->rect().contains(mouse->position().toPoint())) {
            lblUrlClick();
            return true;
        }
    }
    // Everything else must pass through, painting included; returning true here would keep it from
    // the label.
    return QDialog::eventFilter(watched, event);
}

}  // namespace kelvora::app
