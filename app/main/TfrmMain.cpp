#include "app/main/TfrmMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/common/AppMessages.h"
#include "app/common/DesktopNotification.h"
#include "app/common/Dialogs.h"
#include "app/common/Icons.h"
#include "app/common/PasswordDialog.h"
#include "app/keybox/KeyBoxOpening.h"
#include "app/main/FileBrowser.h"
#include "app/main/FolderCommands.h"
#include "app/main/WindowMemory.h"
#include "app/process/TfrmProcess.h"
#include "app/settings/SettingsCommands.h"
#include "core/config/SysConfig.h"
#include "core/crypto/ProgressState.h"
#include "core/io/FileStream.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockWorker.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "crusher/CrushMessages.h"
#include "crusher/CrushRun.h"
#include "keybox/KeyBoxFile.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

namespace kelvora::app {

namespace {

constexpr QLatin1StringView selectFirst{locked::messages::SelectFileFirst};
constexpr QLatin1StringView crushQuestion{crusher::messages::ConfirmCrush};
constexpr QLatin1StringView invalidLength{locked::messages::PasswordLength};

crypto::ProgressState& progress() {
    return crypto::ProgressState::global();
}

// The password box of each format: V1.1 takes 1 to 16 bytes, Kelvora 2
// ("Strong", Encryption 2) 1 to 1024.
struct PasswordRule {
    qsizetype maxBytes;
    QString lengthMessage;
};

PasswordRule passwordRule(bool strongFormat) {
    if (!strongFormat) return {16, invalidLength};
    return {qsizetype(strong::MaxStrongPasswordBytes), QString::fromUtf8(strong::StrongPasswordLengthMessage)};
}

// Asks a batch's password under `caption` and checks its length against the
// format's rule; empty when the user cancelled or the length was refused.
QString askBatchPassword(QWidget* owner, const char* caption, const QStringList& files, PasswordDialog::Purpose purpose,
                         bool strongFormat) {
    const PasswordRule rule = passwordRule(strongFormat);
    QString password = askFilePassword(owner, QString::fromLatin1(caption), files, purpose, rule.maxBytes);
    if (password.isEmpty()) return {};  // cancelled
    if (!passwordLengthValid(password, rule.maxBytes)) {
        showInfo(owner, rule.lengthMessage);
        return {};
    }
    return password;
}

bool settingsWriteStrong() {
    try {
        return locked::lockFormatFrom(config::SysConfig).encryption == strong::StrongEncryption;
    } catch (const std::exception&) {
        return false;  // the worker reports the setting
    }
}

// A Kelvora 2 file derives its key in the check (about a second; the worker
// takes the result over), so the cursor says the program is busy meanwhile.
locked::LockedFileCheck checkWithBusyCursor(const QString& file, const QString& password) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorRestorer {
        ~CursorRestorer() { QGuiApplication::restoreOverrideCursor(); }
    } restoreCursor;
    return locked::checkLockedFile(file.toStdString(), password.toStdString());
}

bool fileIsStrong(const QString& path) {
    try {
        FileStream stream(path.toStdString(), FileStream::Mode::Read, FileStream::Share::Any);
        return locked::findStrongBody(stream).has_value();
    } catch (const std::exception&) {
        return false;  // the check that follows names the problem
    }
}

bool isLockedFileName(const QString& path) {
    return QString::fromStdString(locked::extensionOf(path.toStdString())).toLower() == QStringLiteral(".kvr");
}

QString summaryOf(const BatchSession::Outcome& outcome) {
    const int n = outcome.done;
    const QString files = n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n);
    QString text;
    switch (outcome.kind) {
        case BatchSession::Kind::Lock:
            text = files + QStringLiteral(" locked");
            break;
        case BatchSession::Kind::Unlock:
            text = files + QStringLiteral(" unlocked");
            break;
        case BatchSession::Kind::SelfUnlock:
            text = n == 1 ? QStringLiteral("1 self-unlocking program made")
                          : QStringLiteral("%1 self-unlocking programs made").arg(n);
            break;
        case BatchSession::Kind::Crush:
        case BatchSession::Kind::CrushFolders:
            text = files + QStringLiteral(" crushed");
            break;
    }
    switch (outcome.result) {
        case locked::BatchResult::Outcome::Finished:
            return text;
        case locked::BatchResult::Outcome::Cancelled:
            return QStringLiteral("Cancelled: ") + text;
        case locked::BatchResult::Outcome::Failed:
        case locked::BatchResult::Outcome::WrongPassword:
            break;
    }
    return QStringLiteral("Stopped: ") + text;
}

}  // namespace

TfrmMain::TfrmMain(const QString& startArgument, QWidget* parent) : QMainWindow(parent), startArgument_(startArgument) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromLatin1(messages::ProgramName));
    setAcceptDrops(true);
    notifier = notifyDesktop;
    folderOpener = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    browser_ = new FileBrowser(this);
    tv1 = browser_->tv1;
    lv1 = browser_->lv1;
    setCentralWidget(browser_);
    connect(browser_, &FileBrowser::listSelectionChanged, this, &TfrmMain::lv1Click);
    connect(browser_, &FileBrowser::fileActivated, this, &TfrmMain::fileActivated);
    connect(browser_, &FileBrowser::listContextMenu, this, [this](const QPoint& at) {
        QMenu* menu = buildListMenu();
        menu->exec(at);
        menu->deleteLater();
    });

    buildToolBar();
    buildStatusBar();

    batch_ = new BatchSession(this);
    connect(batch_, &BatchSession::finished, this, &TfrmMain::batchEnded);

    restoreWindow();
    FormCreate();
}

void TfrmMain::lockOnStart(const QStringList& files) {
    startLock_ = files;
}
TfrmMain::~TfrmMain() {
    // Never leave a worker writing behind a window that is gone.
    disconnect(batch_, nullptr, this, nullptr);
    batch_->cancelAndWait();
}

// The size, splitter and folder of the last run; the classic layout's size
// the first time. Either way the window is then fitted into the screen.
void TfrmMain::restoreWindow() {
    const WindowMemory memory = WindowMemory::load();
    if (memory.geometry.isEmpty() || !restoreGeometry(memory.geometry)) {
        resize(801, 533 + tlb1->sizeHint().height() - 74);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    if (!memory.splitter.isEmpty()) browser_->restoreState(memory.splitter);
    const bool folderKnown = !memory.folder.isEmpty() && QFileInfo(memory.folder).isDir();
    browser_->showFolder(folderKnown ? memory.folder : QDir::homePath());
    fitIntoScreen();
}

// At a large scale factor the classic size (or a size remembered from a
// bigger screen) no longer fits: shrink the window to the screen's free
// area, and move it so that its frame lies inside.
void TfrmMain::fitIntoScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const QMargins margins(geometry().left() - frame.left(), geometry().top() - frame.top(),
                           frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    const QSize room = available.size().shrunkBy(margins);
    const QSize wanted = size().boundedTo(room).expandedTo(minimumSizeHint().boundedTo(room));
    if (wanted != size()) resize(wanted);
    QRect placed = frameGeometry();
    placed.moveRight(std::min(placed.right(), available.right()));
    placed.moveBottom(std::min(placed.bottom(), available.bottom()));
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
}

// The window manager frames the window some time after it is shown; the
// fitting counts the frame, so it waits for it (a while, at most).
void TfrmMain::fitWhenFramed(int triesLeft) {
    QTimer::singleShot(50, this, [this, triesLeft] {
        if (frameGeometry() == geometry() && triesLeft > 0) {
            fitWhenFramed(triesLeft - 1);
            return;
        }
        fitIntoScreen();
    });
}

void TfrmMain::rememberWindow() const {
    WindowMemory memory;
    memory.geometry = saveGeometry();
    memory.splitter = browser_->saveState();
    memory.folder = browser_->currentFolder();
    memory.save();
}

void TfrmMain::FormCreate() {
    config::SettingsWarnings warnings;
    config::LoadSysConfig(&warnings);
    showSettingsWarnings(warnings);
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
    if (handler == &TfrmMain::btnLockFileClick || handler == &TfrmMain::btnUnlockClick ||
        handler == &TfrmMain::btnSelfUnlockClick || handler == &TfrmMain::btnFileMullerClick) {
        batchActions_ << action;
    }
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
    summary_ = new QLabel(stat1);
    summary_->setObjectName(QStringLiteral("statusSummary"));
    stat1->addWidget(panel0_);
    stat1->addWidget(panel1_, 1);
    stat1->addPermanentWidget(summary_);
}

bool TfrmMain::askCancelBatch() {
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(messages::ProgramName),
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
    showSettingsWarnings(runSettingsDialog(this));
}

void TfrmMain::btnHelpClick() {
    showSettingsWarnings(runHelpDialog(this));
}

namespace {
constexpr int SettingsWarningMilliseconds = 30000;
}  // namespace

void TfrmMain::showSettingsWarnings(const config::SettingsWarnings& warnings) {
    if (warnings.empty()) return;
    QStringList lines;
    for (const std::string& line : warnings)
        lines << QString::fromStdString(line);
    // One line in the bar for half a minute (it hides the path meanwhile; a
    // long one is elided by the bar itself), all of them in its tooltip.
    stat1->showMessage(lines.join(QStringLiteral("; ")), SettingsWarningMilliseconds);
    stat1->setToolTip(lines.join(QLatin1Char('\n')));
}

void TfrmMain::btnLockFileClick() {
    if (isBusy()) return;
    const SelectionParts parts = filesAndAskedFolders();
    lockFiles(parts.all, parts.folders);
}

void TfrmMain::btnSelfUnlockClick() {
    if (isBusy()) return;
    const SelectionParts parts = filesAndAskedFolders();
    selfUnlockFiles(parts.all, parts.folders);
}

// The selected files; the selected folders too (each locked into one file)
// when the user says so, No being the answer that keeps to files.
SelectionParts TfrmMain::filesAndAskedFolders() {
    SelectionParts parts = partSelection(browser_->selectedPaths());
    if (!parts.folders.isEmpty() && askFoldersToo(this, parts.folders.size())) return parts;
    parts.all = parts.files;
    parts.folders.clear();
    return parts;
}

void TfrmMain::lockFolderClick() {
    if (isBusy()) return;
    const QStringList folders = partSelection(browser_->selectedPaths()).folders;
    lockFiles(folders, folders);
}

void TfrmMain::crushFolderClick() {
    if (isBusy()) return;
    progress().reset();
    crushFolders(partSelection(browser_->selectedPaths()).folders);
}

// One question says what goes; files with other names (hard links) are
// asked about as single files are.
void TfrmMain::crushFolders(const QStringList& folders) {
    if (folders.isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    QStringList shared;
    if (!askCrushFolders(this, folders, &shared)) return;
    if (!shared.isEmpty() &&
        !askOkCancel(this, QStringLiteral("Some files in it have other names (hard links) that share their content "
                                          "and would lose it too, among them \"%1\". Crush them anyway?")
                               .arg(shared.first()))) {
        return;
    }
    startBatch(BatchSession::Kind::CrushFolders, folders, QString(), {});
}

namespace {

std::vector<std::filesystem::path> pathsOf(const QStringList& paths) {
    std::vector<std::filesystem::path> result;
    for (const QString& path : paths)
        result.emplace_back(path.toStdString());
    return result;
}

}  // namespace

void TfrmMain::lockFiles(const QStringList& items, const QStringList& folders) {
    startWritingBatch(BatchSession::Kind::Lock, items,
                      locked::withFolders(locked::LockWorker, locked::lockFolder, pathsOf(folders)));
}

void TfrmMain::selfUnlockFiles(const QStringList& items, const QStringList& folders) {
    startWritingBatch(BatchSession::Kind::SelfUnlock, items,
                      locked::withFolders(selfunlock::SelfUnlockWorker, selfunlock::SelfUnlockFolderWorker,
                                          pathsOf(folders)));
}

// Lock and Self Unlock ask the same questions in the same order: the files
// first (folders only when the user asked for them), then one new password,
// typed twice.
void TfrmMain::startWritingBatch(BatchSession::Kind kind, const QStringList& files, locked::FileWorker worker) {
    if (isBusy()) return;
    progress().reset();
    if (files.isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    const QString password = askBatchPassword(this, locked::messages::SetPassword, files,
                                              PasswordDialog::Purpose::NewPassword, settingsWriteStrong());
    if (password.isEmpty()) return;
    startBatch(kind, files, password, std::move(worker));
}

void TfrmMain::btnUnlockClick() {
    if (isBusy()) return;
    const QString first = browser_->firstSelectedPath();
    if (first.isEmpty() || !QFileInfo(first).isFile()) {
        progress().reset();
        showInfo(this, selectFirst);
        return;
    }
    unlockFiles(browser_->selectedFiles());
}

void TfrmMain::UnlockFileByPath(const QString& path) {
    if (isBusy()) return;
    if (!QFileInfo(path).isFile()) {
        progress().reset();
        showInfo(nullptr, selectFirst);
        return;
    }
    unlockFiles({path});
}

// The first file is checked to be a locked file before the password is
// asked, and checked against the password before anything is written.
void TfrmMain::unlockFiles(const QStringList& files) {
    if (isBusy()) return;
    progress().reset();
    if (files.isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    const QString& first = files.first();
    if (!unlockableFirst(first)) return;
    const QString password = askBatchPassword(this, locked::messages::FilePassword, files,
                                              PasswordDialog::Purpose::ExistingPassword, fileIsStrong(first));
    if (password.isEmpty()) return;
    if (!passesUnlockCheck(first, password)) return;
    startBatch(BatchSession::Kind::Unlock, files, password, locked::UnlockWorker);
}

// No password is 0 bytes long, so the check with an empty one tells a file
// that is no locked file (format error) from one that is (password error).
bool TfrmMain::unlockableFirst(const QString& file) {
    // A Kelvora 2 header is enough; its check would run the key derivation.
    if (fileIsStrong(file)) return true;
    try {
        if (locked::checkLockedFile(file.toStdString(), std::string_view()) != locked::LockedFileCheck::FormatError)
            return true;
        showInfo(this, QString::fromLatin1(locked::messages::FormatError));
    } catch (const std::exception& error) {
        showError(this, QStringLiteral("Could not read \"%1\":\n%2").arg(file, QString::fromStdString(error.what())));
    }
    return false;
}

// The check of the one file an unlock looks at before anything is written.
bool TfrmMain::passesUnlockCheck(const QString& file, const QString& password) {
    try {
        switch (checkWithBusyCursor(file, password)) {
            case locked::LockedFileCheck::Ok:
                return true;
            case locked::LockedFileCheck::FormatError:
                showInfo(this, QString::fromLatin1(locked::messages::FormatError));
                return false;
            case locked::LockedFileCheck::PasswordError:
                showInfo(this, QString::fromLatin1(locked::messages::PasswordError));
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
    process_->setFiles(files);
    setBusyLook(true);
    const bool started = kind == BatchSession::Kind::Crush ? batch_->startCrush(files)
                         : kind == BatchSession::Kind::CrushFolders
                             ? batch_->startCrushFolders(files)
                             : batch_->start(kind, files, password, std::move(worker));
    if (!started) {
        endProcessWindow();
        setBusyLook(false);
    }
}

// While busy, the commands that would do nothing look it; the views stop
// following the disk, which the batch changes file by file.
void TfrmMain::setBusyLook(bool busy) {
    for (QAction* action : std::as_const(batchActions_))
        action->setEnabled(!busy);
    browser_->setWatching(!busy);
}

// The end of a batch, told by the session: the progress window goes, the
// list is re-read with the new files selected, the status bar sums it up,
// and a failure is told.
void TfrmMain::batchEnded() {
    if (!batch_->busy()) return;
    const BatchSession::Outcome outcome = batch_->collect();
    endProcessWindow();
    progress().State.store(crypto::ProgressState::Idle);
    setBusyLook(false);
    browser_->refreshSelecting(outcome.outputs.isEmpty() ? browser_->selectedPaths() : outcome.outputs);
    const QString summary = summaryOf(outcome);
    summary_->setText(summary);
    if (closeRequested_) {
        close();
        return;
    }
    if (outcome.elapsedMs > notifyAfterMs && !isActiveWindow() && notifier)
        notifier(QString::fromLatin1(messages::ProgramName), summary);
    if (outcome.failure) showError(this, *outcome.failure);
    if (!outcome.notes.isEmpty()) showInfo(this, leftOutText(outcome.notes));
}

QString TfrmMain::lastSummary() const {
    return summary_->text();
}

void TfrmMain::btnFileMullerClick() {
    if (isBusy()) return;
    progress().reset();
    crushFiles(browser_->selectedPaths());
}

// Folders are never crushed; the question names what will go, and only a
// deliberate OK starts the run.
void TfrmMain::crushFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) files << path;
    }
    if (files.isEmpty()) {
        showInfo(this, selectFirst);
        return;
    }
    if (!askCrush(this, crushQuestion, files)) return;
    // Other hard links share the content: their names would keep nothing but
    // noise. Such a file is crushed only with the user's word.
    QStringList confirmed;
    for (const QString& file : files) {
        const std::size_t others = crusher::otherLinkCount(file.toStdString());
        if (others > 0 && !askOkCancel(this, QStringLiteral("\"%1\" has %2 other name(s) (hard links) that share its "
                                                            "content and would lose it too. Crush it anyway?")
                                                 .arg(file)
                                                 .arg(others))) {
            continue;
        }
        confirmed << file;
    }
    if (confirmed.isEmpty()) return;
    startBatch(BatchSession::Kind::Crush, confirmed, QString(), {});
}

void TfrmMain::endProcessWindow() {
    delete process_.data();
}

void TfrmMain::fileActivated(const QString& path) {
    if (isLockedFileName(path)) UnlockFileByPath(path);
}

QMenu* TfrmMain::buildListMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    const auto add = [this, menu](const QString& name, const QString& text, auto handler) {
        QAction* action = menu->addAction(text, this, handler);
        action->setObjectName(name);
        action->setEnabled(!isBusy());
        return action;
    };
    add(QStringLiteral("menuLock"), QStringLiteral("Lock"), &TfrmMain::btnLockFileClick);
    add(QStringLiteral("menuUnlock"), QStringLiteral("Unlock"), &TfrmMain::btnUnlockClick);
    add(QStringLiteral("menuSelfUnlock"), QStringLiteral("Self Unlock"), &TfrmMain::btnSelfUnlockClick);
    add(QStringLiteral("menuCrush"), QStringLiteral("Crush"), &TfrmMain::btnFileMullerClick);
    // The selected folders, each into one file; and crushed with all they hold.
    const bool folders = !partSelection(browser_->selectedPaths()).folders.isEmpty();
    add(QStringLiteral("menuLockFolder"), QString::fromLatin1(messages::LockFolder), &TfrmMain::lockFolderClick)
        ->setEnabled(folders && !isBusy());
    add(QStringLiteral("menuCrushFolder"), QString::fromLatin1(messages::CrushFolder), &TfrmMain::crushFolderClick)
        ->setEnabled(folders && !isBusy());
    menu->addSeparator();
    QAction* open = menu->addAction(QStringLiteral("Open containing folder"), this,
                                    [this] { folderOpener(browser_->currentFolder()); });
    open->setObjectName(QStringLiteral("menuOpenFolder"));
    return menu;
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
    if (!fitted_) {
        fitted_ = true;
        fitWhenFramed(20);
    }
    // Some platforms (and the offscreen one of the tests) never activate the
    // window; the first show counts as its first activation.
    QTimer::singleShot(0, this, &TfrmMain::FormActivate);
}

void TfrmMain::FormActivate() {
    if (!argumentPending_) return;
    if (!startLock_.isEmpty()) {
        argumentPending_ = false;
        QStringList files;
        for (const QString& argument : std::as_const(startLock_)) {
            const QFileInfo file(QDir::current(), argument);
            if (file.isFile()) files << file.absoluteFilePath();
        }
        if (!files.isEmpty()) browser_->showFile(files.first());
        lockFiles(files);
        return;
    }
    if (startArgument_.isEmpty()) return;
    const QFileInfo argument(QDir::current(), startArgument_);
    if (!argument.isFile()) return;
    argumentPending_ = false;
    const QString file = argument.absoluteFilePath();
    browser_->showFile(file);
    if (isLockedFileName(file)) UnlockFileByPath(file);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (batch_->busy()) {
        event->ignore();
        if (closeRequested_) return;  // already cancelling
        if (!askCancelBatch()) return;
        // The window closes once the worker has ended; the worker removes its
        // unfinished output and temporary files, and a crush run deletes the
        // file in work and starts no other.
        closeRequested_ = true;
        batch_->stopAsking();
        progress().requestCancel();
        return;
    }
    rememberWindow();
    QMainWindow::closeEvent(event);
}

namespace {

// Dropped files and folders: a folder dropped on the window is meant to be
// locked, so it is taken without a question.
SelectionParts droppedFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    }
    return partSelection(paths);
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!isBusy() && !droppedFiles(event->mimeData()).all.isEmpty()) event->acceptProposedAction();
}

// Dropped locked files are unlocked; anything else (folders too) is locked.
void TfrmMain::dropEvent(QDropEvent* event) {
    const SelectionParts dropped = droppedFiles(event->mimeData());
    const QStringList& files = dropped.all;
    if (isBusy() || files.isEmpty()) return;
    event->acceptProposedAction();
    browser_->showFile(files.first());
    const bool allLocked = dropped.folders.isEmpty() && std::all_of(files.begin(), files.end(), isLockedFileName);
    // After the drop has been answered: the password box is modal.
    QTimer::singleShot(0, this, [this, dropped, allLocked] {
        allLocked ? unlockFiles(dropped.all) : lockFiles(dropped.all, dropped.folders);
    });
}

}  // namespace kelvora::app
