#include "app/main/TfrmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <optional>

#include "app/common/Dialogs.h"
#include "app/common/Icons.h"
#include "app/keybox/KeyBoxOpening.h"
#include "app/main/FileBrowser.h"
#include "app/process/TfrmProcess.h"
#include "app/settings/SettingsCommands.h"
#include "core/config/SysConfig.h"
#include "core/crypto/ProgressState.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "core/locked/UnlockWorker.h"
#include "crusher/CrushRun.h"
#include "keybox/KeyBoxFile.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

namespace kelvora::app {

namespace {

const QString selectFirst = QStringLiteral("Select a file first, Please");
const QString passwordPrompt = QStringLiteral("password:(Max length:16)");
const QString invalidLength = QStringLiteral("Invoid Length , the length must between 1 and 16");

crypto::ProgressState& progress() {
    return crypto::ProgressState::global();
}

}  // namespace

TfrmMain::TfrmMain(const QString& startArgument, QWidget* parent) : QMainWindow(parent), startArgument_(startArgument) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelvora"));

    browser_ = new FileBrowser(this);
    tv1 = browser_->tv1;
    lv1 = browser_->lv1;
    setCentralWidget(browser_);
    connect(browser_, &FileBrowser::listSelectionChanged, this, &TfrmMain::lv1Click);

    buildToolBar();
    buildStatusBar();

    batch_ = new BatchSession(this);
    TimeProcess = new QTimer(this);
    TimeProcess->setInterval(10);
    connect(TimeProcess, &QTimer::timeout, this, &TfrmMain::TimeProcessTimer);

    // The client area of the classic layout, as the default size.
    resize(801, 533 + tlb1->sizeHint().height() - 74);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    browser_->showFolder(QDir::homePath());
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // Never leave a worker writing behind a window that is gone.
    batch_->cancelAndWait();
}

void TfrmMain::FormCreate() {
    config::LoadSysConfig();
    // An empty key box file means "no key box password yet".
    const std::filesystem::path keyBox = config::SysConfig.KeyBoxFile;
    std::error_code error;
    if (!std::filesystem::exists(keyBox, error)) {
        try {
            keybox::KeyBoxFile::create(keyBox).close();
        } catch (const std::exception&) {
            // Not fatal here: the key box reports its file when it is opened.
        }
    }
}

QToolButton* TfrmMain::addToolButton(const QString& objectName, const QString& caption, const QIcon& icon,
                                     const QString& hint, const QKeySequence& shortcut, void (TfrmMain::*handler)()) {
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(objectName + QStringLiteral("Action"));
    // The action, not the button: a click and the shortcut both trigger it.
    connect(action, &QAction::triggered, this, handler);
    action->setShortcut(shortcut);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(hint, shortcut.toString(QKeySequence::NativeText)));
    tlb1->addAction(action);
    auto* button = qobject_cast<QToolButton*>(tlb1->widgetForAction(action));
    button->setObjectName(objectName);
    button->setMinimumSize(62, 68);
    button->setAutoRaise(true);
    return button;
}

void TfrmMain::buildToolBar() {
    tlb1 = new QToolBar(QStringLiteral("Commands"), this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(48, 48));
    tlb1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlb1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, tlb1);

    btnKeySafe = addToolButton(QStringLiteral("btnKeySafe"), QStringLiteral("Key Box"), toolIcon(ToolIcon::KeyBox),
                               QStringLiteral("Open the key box of password notes"), QKeySequence(Qt::CTRL | Qt::Key_K),
                               &TfrmMain::btnKeySafeClick);
    tlb1->addSeparator();
    btnLockFile = addToolButton(QStringLiteral("btnLockFile"), QStringLiteral("Lock File"), toolIcon(ToolIcon::Lock),
                                QStringLiteral("Lock the selected files with a password"),
                                QKeySequence(Qt::CTRL | Qt::Key_L), &TfrmMain::btnLockFileClick);
    btnUnlock = addToolButton(QStringLiteral("btnUnlock"), QStringLiteral("Unlock"), toolIcon(ToolIcon::Unlock),
                              QStringLiteral("Unlock the selected locked files"), QKeySequence(Qt::CTRL | Qt::Key_U),
                              &TfrmMain::btnUnlockClick);
    btnSelfUnlock =
        addToolButton(QStringLiteral("btnSelfUnlock"), QStringLiteral("Self Unlock"), toolIcon(ToolIcon::SelfUnlock),
                      QStringLiteral("Make self-unlocking programs of the selected files"),
                      QKeySequence(Qt::CTRL | Qt::Key_E), &TfrmMain::btnSelfUnlockClick);
    tlb1->addSeparator();
    btnFileMuller =
        addToolButton(QStringLiteral("btnFileMuller"), QStringLiteral("Crush File"), toolIcon(ToolIcon::Crush),
                      QStringLiteral("Overwrite the selected files three times and delete them"),
                      QKeySequence(Qt::SHIFT | Qt::Key_Delete), &TfrmMain::btnFileMullerClick);
    btnRefresh =
        addToolButton(QStringLiteral("btnRefresh"), QStringLiteral("Refresh"), toolIcon(ToolIcon::Refresh),
                      QStringLiteral("Re-read the file list"), QKeySequence(Qt::Key_F5), &TfrmMain::btnRefreshClick);
    btnSet = addToolButton(QStringLiteral("btnSet"), QStringLiteral("Settings"), toolIcon(ToolIcon::Settings),
                           QStringLiteral("Encryption, compression, temporary folder and key box settings"),
                           QKeySequence(Qt::CTRL | Qt::Key_Comma), &TfrmMain::btnSetClick);
    btnHelp = addToolButton(QStringLiteral("btnHelp"), QStringLiteral("Help"), toolIcon(ToolIcon::Help),
                            QStringLiteral("About Kelvora and its manual"), QKeySequence(Qt::Key_F1),
                            &TfrmMain::btnHelpClick);
}

void TfrmMain::buildStatusBar() {
    stat1 = statusBar();
    stat1->setObjectName(QStringLiteral("stat1"));
    stat1->setSizeGripEnabled(false);
    panel0_ = new QLabel(stat1);
    panel0_->setFixedWidth(100);
    panel1_ = new QLabel(stat1);
    panel1_->setObjectName(QStringLiteral("statusPath"));
    panel1_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stat1->addWidget(panel0_);
    stat1->addWidget(panel1_, 1);
}

bool TfrmMain::askCancelBatch() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kelvora"),
                    QStringLiteral("Files are still being processed. Cancel the work and close Kelvora?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("cancelBatchBox"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool TfrmMain::isBusy() const {
    return !process_.isNull();
}

TfrmProcess* TfrmMain::processWindow() const {
    return process_.data();
}

void TfrmMain::btnKeySafeClick() {
    openKeyBox(this);
}

void TfrmMain::btnSetClick() {
    runSettingsDialog(this);
}

void TfrmMain::btnHelpClick() {
    runHelpDialog(this);
}

void TfrmMain::btnLockFileClick() {
    startWritingBatch(BatchSession::Kind::Lock, locked::LockWorker);
}

void TfrmMain::btnSelfUnlockClick() {
    startWritingBatch(BatchSession::Kind::SelfUnlock, selfunlock::SelfUnlockWorker);
}

// Lock and Self Unlock ask the same questions in the same order: the
// selection, one new password, then the files among the selection.
void TfrmMain::startWritingBatch(BatchSession::Kind kind, locked::FileWorker worker) {
    if (isBusy()) return;
    progress().reset();
    if (browser_->selectedPaths().isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    const QString password = askPassword(this, QStringLiteral("Plase set a password"), passwordPrompt);
    if (!passwordLengthValid(password)) {
        showInfo(this, invalidLength);
        return;
    }
    const QStringList files = browser_->selectedFiles();
    if (files.isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    startBatch(kind, files, password, std::move(worker));
}

void TfrmMain::btnUnlockClick() {
    if (isBusy()) return;
    progress().reset();
    const QString first = browser_->firstSelectedPath();
    if (first.isEmpty() || !QFileInfo(first).isFile()) {
        showInfo(this, selectFirst);
        return;
    }
    const QString password = askPassword(this, QStringLiteral("Plase input file's password"), passwordPrompt);
    if (!passwordLengthValid(password)) {
        showInfo(this, invalidLength);
        return;
    }
    if (!passesUnlockCheck(first, password)) return;
    startBatch(BatchSession::Kind::Unlock, browser_->selectedFiles(), password, locked::UnlockWorker);
}

void TfrmMain::UnlockFileByPath(const QString& path) {
    if (isBusy()) return;
    progress().reset();
    if (!QFileInfo(path).isFile()) {
        showInfo(nullptr, selectFirst);
        return;
    }
    const QString password = askPassword(this, QStringLiteral("Plase input file's password"), passwordPrompt);
    if (!passwordLengthValid(password)) {
        showInfo(this, invalidLength);
        return;
    }
    if (!passesUnlockCheck(path, password)) return;
    startBatch(BatchSession::Kind::Unlock, {path}, password, locked::UnlockWorker);
}

// The check of the one file an unlock looks at before anything is written.
bool TfrmMain::passesUnlockCheck(const QString& file, const QString& password) {
    try {
        switch (locked::checkLockedFile(file.toStdString(), password.toStdString())) {
            case locked::LockedFileCheck::Ok:
                return true;
            case locked::LockedFileCheck::FormatError:
                showInfo(this, QString::fromUtf8(locked::FormatErrorMessage));
                return false;
            case locked::LockedFileCheck::PasswordError:
                showInfo(this, QString::fromUtf8(locked::PasswordErrorMessage));
                return false;
        }
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("Could not read \"%1\":\n%2").arg(file, QString::fromStdString(error.what())));
    }
    return false;
}

void TfrmMain::startBatch(BatchSession::Kind kind, const QStringList& files, const QString& password,
                          locked::FileWorker worker) {
    process_ = new TfrmProcess(progress(), this);
    for (const QString& file : files)
        process_->addFile(file);
    if (!batch_->start(kind, files, password, std::move(worker))) {
        endProcessWindow();
        return;
    }
    TimeProcess->start();
}

// The end detection of a batch: once the worker has ended, the progress
// window goes, the list is re-read, and a failure is told.
void TfrmMain::TimeProcessTimer() {
    if (!batch_->busy()) {
        TimeProcess->stop();
        return;
    }
    if (!batch_->finished()) return;
    const std::optional<QString> failure = batch_->collect();
    endProcessWindow();
    TimeProcess->stop();
    btnRefreshClick();
    if (closeRequested_) {
        close();
        return;
    }
    if (failure) showError(this, *failure);
}

void TfrmMain::btnFileMullerClick() {
    if (isBusy()) return;
    progress().reset();
    if (browser_->selectedPaths().isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    if (!askOkCancel(this, QStringLiteral("Delete file,are you sure? Can not be restored!"))) return;
    process_ = new TfrmProcess(progress(), this);
    const QStringList files = browser_->selectedFiles();
    for (const QString& file : files)
        process_->addFile(file);
    std::optional<QString> failure;
    if (files.isEmpty()) {
        showInfo(this, selectFirst);
    } else {
        failure = crushFiles(files);
    }
    endProcessWindow();
    progress().State.store(crypto::ProgressState::Idle);
    btnRefreshClick();
    if (failure) showError(this, *failure);
    if (closeRequested_) close();
}

// Crushes on this thread, letting the window process its events after every
// block so that the progress view and Cancel work. A close request stops the
// run after the file in work (which is still deleted); a failure ends it.
// Returns the failure's message.
std::optional<QString> TfrmMain::crushFiles(const QStringList& files) {
    crushRunning_ = true;
    const auto afterBlock = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    std::optional<crusher::CrushFailure> failure;
    for (const QString& file : files) {
        if (closeRequested_) break;
        // Other hard links share the content: their names would keep
        // nothing but noise. Only with the user's word.
        const std::size_t others = crusher::otherLinkCount(file.toStdString());
        if (others > 0 && !askOkCancel(this, QStringLiteral("\"%1\" has %2 other name(s) (hard links) that share its "
                                                            "content and would lose it too. Crush it anyway?")
                                                 .arg(file)
                                                 .arg(others))) {
            continue;
        }
        crusher::CrushOutcome outcome =
            crusher::CrushRun({file.toStdString()}, progress(), afterBlock, crusher::OnCancel::NextFile,
                              others > 0 ? crusher::OtherLinks::Crush : crusher::OtherLinks::Refuse);
        if (outcome.failure) {
            failure = std::move(outcome.failure);
            break;
        }
    }
    crushRunning_ = false;
    if (!failure) return std::nullopt;
    return QString::fromStdString(failure->message);
}

void TfrmMain::endProcessWindow() {
    delete process_.data();
}

void TfrmMain::btnRefreshClick() {
    browser_->refresh();
}

void TfrmMain::lv1Click() {
    panel1_->clear();
    const QString first = browser_->firstSelectedPath();
    if (!first.isEmpty() && QFileInfo(first).isFile()) panel1_->setText(first);
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The handling may open modal dialogs: run it from the event loop, not
    // from inside the activation event.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Some platforms (and the offscreen one of the tests) never activate the
    // window; the first show counts as its first activation.
    QTimer::singleShot(0, this, &TfrmMain::FormActivate);
}

void TfrmMain::FormActivate() {
    if (!argumentPending_ || startArgument_.isEmpty()) return;
    const QFileInfo argument(QDir::current(), startArgument_);
    if (!argument.isFile()) return;
    argumentPending_ = false;
    browser_->showFolder(argument.absolutePath());
    const QString file = argument.absoluteFilePath();
    if (QString::fromStdString(locked::extensionOf(file.toStdString())).toLower() == QStringLiteral(".kvr")) {
        UnlockFileByPath(file);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (crushRunning_) {
        // The run must not go on without its window: the file in work is cut
        // short (and still deleted), no further file is started, and the
        // window closes when the run has returned.
        closeRequested_ = true;
        progress().requestCancel();
        event->ignore();
        return;
    }
    if (batch_->busy()) {
        event->ignore();
        if (closeRequested_) return;  // already cancelling
        if (!askCancelBatch()) return;
        // The poll timer closes the window once the worker has ended; the
        // worker removes its unfinished output and temporary files.
        closeRequested_ = true;
        batch_->stopAsking();
        progress().requestCancel();
        return;
    }
    QMainWindow::closeEvent(event);
}

}  // namespace kelvora::app
