#include "app/main/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include "app/common/FilePaths.h"
#include "app/common/Icons.h"
#include "app/common/PasswordDialog.h"
#include "app/keybox/KeyBoxOpening.h"
#include "app/main/FileBrowser.h"
#include "app/main/FolderCommands.h"
#include "app/main/WindowMemory.h"
#include "app/process/TfrmProcess.h"
#include "app/settings/SettingsCommands.h"
#include "core/config/SysConfig.h"
#include "core/io/FileStream.h"
#include "core/io/ProgressState.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockWorker.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/LockedFileTrailer.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"
#include "crusher/CrushMessages.h"
#include "crusher/CrushRun.h"
#include "keybox/KeyBoxFile.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

namespace kelvora::app {

namespace {

QString selectFirst() {
    return ui(locked::messages::SelectFileFirst);
}

ProgressState& progress() {
    return ProgressState::global();
}

// A new batch password, as the password box gave it.
struct NewBatchPassword {
    QString password;           // empty when the user cancelled or the length was refused
    bool strong = false;        // the user switched this batch to Strong
    bool saveToKeyBox = false;  // a generated password the user wants kept
};

// Asks a batch's new password under `caption` (with `notice` under the
// fields when given) and checks its length against the format's rule. A
// classic format is offered a switch to Strong for this batch.
NewBatchPassword askNewBatchPassword(QWidget* owner, const char* caption, const QStringList& files, bool strongFormat,
                                     const QString& notice) {
    PasswordDialog dialog(owner, ui(caption), files, PasswordDialog::Purpose::NewPassword,
                          password::formatOf(strongFormat));
    dialog.setNotice(notice);
    if (!strongFormat) dialog.offerStrong();
    dialog.offerKeyBoxSave(keyBoxNameFor(files.first()));
    if (dialog.exec() != QDialog::Accepted) return {};  // cancelled
    NewBatchPassword result{dialog.password(), strongFormat || dialog.strongChosen(), dialog.saveToKeyBox()};
    const password::PasswordFormat format = password::formatOf(result.strong);
    if (!passwordLengthValid(result.password, format)) {
        showInfo(owner, ui(password::rule(format).lengthMessage));
        return {};
    }
    return result;
}

// The Encryption setting a lock acts on; nullopt when Encryption or
// Compression cannot be used (the worker then reports the setting).
std::optional<config::EncryptionSetting> settingsEncryption() {
    if (!config::compressionLevel(config::SysConfig)) return std::nullopt;
    return config::encryptionSetting(config::SysConfig);
}

// The unlock's check of its first file, on the check's thread.
PasswordCheck::Result checkFirstFile(const std::filesystem::path& file, const std::string& password) {
    using Kind = PasswordCheck::Result::Kind;
    try {
        switch (locked::checkLockedFile(file, password)) {
            case locked::LockedFileCheck::Ok:
                return {Kind::Accepted, QString(), false};
            case locked::LockedFileCheck::FormatError:
                return {Kind::Stop, ui(locked::messages::FormatError), false};
            case locked::LockedFileCheck::PasswordError:
                break;
        }
        return {Kind::WrongPassword, ui(locked::messages::PasswordError), false};
    } catch (const std::exception& error) {
        return {
            Kind::Stop,
            ui(messages::CouldNotRead).arg(displayPath(pathFromNative(file)), displayPath(pathFromBytes(error.what()))),
            true};
    }
}

// A check the user cancelled has no batch to follow: the cancel request
// that stopped it is withdrawn, and the keys a Kelvora 2 check derived for
// that batch are wiped. A batch started meanwhile keeps both.
void checkDropped(const PasswordCheck::Result& result) {
    if (locked::BatchRunner::global().busy()) return;
    progress().CancelFlag.store(ProgressState::Go);
    if (result.kind == PasswordCheck::Result::Kind::Accepted) strong::forgetRememberedKeys();
}

bool isLockedFileName(const QString& path) {
    return pathFromBytes(locked::extensionOf(bytesOfPath(path))).toLower() == QStringLiteral(".kvr");
}

QString fileCount(int n) {
    return n == 1 ? QCoreApplication::translate("TfrmMain", "1 file")
                  : QCoreApplication::translate("TfrmMain", "%1 files").arg(n);
}

// A crush run that a cancel cut short: which file, how far its overwriting
// got before it was deleted anyway, and what became of the others.
QString crushReport(const BatchSession::Outcome& outcome) {
    QStringList parts;
    int cutAt = -1;
    int fullBefore = 0;
    int fullAfter = 0;
    for (int i = 0; i < outcome.crushed.size(); ++i) {
        const BatchSession::CrushedFile& file = outcome.crushed.at(i);
        if (file.percent < 100) {
            parts << ui(messages::CrushCutShort).arg(displayPath(fileNameOf(file.path))).arg(file.percent);
            if (cutAt < 0) cutAt = i;
        } else if (cutAt < 0) {
            ++fullBefore;
        } else {
            ++fullAfter;
        }
    }
    if (fullBefore > 0) parts << ui(messages::CrushFullBefore).arg(fileCount(fullBefore));
    if (fullAfter > 0) parts << ui(messages::CrushFullAfter).arg(fileCount(fullAfter));
    if (outcome.notReached > 0) parts << ui(messages::CrushLeftAlone).arg(fileCount(outcome.notReached));
    return parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

bool crushWasCutShort(const BatchSession::Outcome& outcome) {
    return std::any_of(outcome.crushed.begin(), outcome.crushed.end(),
                       [](const BatchSession::CrushedFile& file) { return file.percent < 100; });
}

QString summaryOf(const BatchSession::Outcome& outcome) {
    const int n = outcome.done;
    const QString files = fileCount(n);
    if (outcome.kind == BatchSession::Kind::Crush && crushWasCutShort(outcome))
        return QCoreApplication::translate("TfrmMain", "Cancelled: ") + crushReport(outcome);
    QString text;
    switch (outcome.kind) {
        case BatchSession::Kind::Lock:
            text = files + QCoreApplication::translate("TfrmMain", " locked");
            break;
        case BatchSession::Kind::Unlock:
            text = files + QCoreApplication::translate("TfrmMain", " unlocked");
            break;
        case BatchSession::Kind::SelfUnlock:
            text = n == 1 ? QCoreApplication::translate("TfrmMain", "1 self-unlocking program made")
                          : QCoreApplication::translate("TfrmMain", "%1 self-unlocking programs made").arg(n);
            break;
        case BatchSession::Kind::Crush:
        case BatchSession::Kind::CrushFolders:
            text = files + QCoreApplication::translate("TfrmMain", " crushed");
            break;
    }
    switch (outcome.result) {
        case locked::BatchResult::Outcome::Finished:
            return text;
        case locked::BatchResult::Outcome::Cancelled:
            return QCoreApplication::translate("TfrmMain", "Cancelled: ") + text;
        case locked::BatchResult::Outcome::Failed:
        case locked::BatchResult::Outcome::WrongPassword:
            break;
    }
    return QCoreApplication::translate("TfrmMain", "Stopped: ") + text;
}

}  // namespace

TfrmMain::TfrmMain(const QString& startArgument, QWidget* parent) : QMainWindow(parent), startArgument_(startArgument) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ui(messages::ProgramName));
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
    connect(browser_, &FileBrowser::renameFailed, this, [this](const QString& message) { showError(this, message); });
    requestTimer_ = new QTimer(this);
    requestTimer_->setInterval(100);
    connect(requestTimer_, &QTimer::timeout, this, &TfrmMain::serveRequests);

    buildToolBar();
    buildStatusBar();

    batch_ = new BatchSession(this);
    connect(batch_, &BatchSession::finished, this, &TfrmMain::batchEnded);

    restoreWindow();
    FormCreate();
}

void TfrmMain::actOnStart(FileAction action, const QStringList& paths) {
    startAction_.action = action;
    startAction_.files = paths;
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
    const bool folderKnown = !memory.folder.isEmpty() && isDirectory(memory.folder);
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
    const QString keys = shortcut.toString(QKeySequence::NativeText);
    action->setToolTip(QStringLiteral("%1 (%2)").arg(hint, keys));
    tlb1->addAction(action);
    auto* button = qobject_cast<QToolButton*>(tlb1->widgetForAction(action));
    button->setObjectName(objectName);
    button->setMinimumSize(62, 68);
    button->setAutoRaise(true);
    // Reachable with Tab as well as by its shortcut, and read out with both.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(caption);
    button->setAccessibleDescription(QCoreApplication::translate("TfrmMain", "%1. Shortcut: %2.").arg(hint, keys));
    if (handler == &TfrmMain::btnLockFileClick || handler == &TfrmMain::btnUnlockClick ||
        handler == &TfrmMain::btnSelfUnlockClick || handler == &TfrmMain::btnFileMullerClick) {
        batchActions_ << action;
    }
    return button;
}

void TfrmMain::buildToolBar() {
    tlb1 = new QToolBar(QCoreApplication::translate("TfrmMain", "Commands"), this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(48, 48));
    tlb1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlb1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, tlb1);

    btnKeySafe = addToolButton(QStringLiteral("btnKeySafe"), QCoreApplication::translate("TfrmMain", "Key Box"),
                               toolIcon(ToolIcon::KeyBox),
                               QCoreApplication::translate("TfrmMain", "Open the key box of password notes"),
                               QKeySequence(Qt::CTRL | Qt::Key_K), &TfrmMain::btnKeySafeClick);
    tlb1->addSeparator();
    btnLockFile = addToolButton(QStringLiteral("btnLockFile"), QCoreApplication::translate("TfrmMain", "Lock File"),
                                toolIcon(ToolIcon::Lock),
                                QCoreApplication::translate("TfrmMain", "Lock the selected files with a password"),
                                QKeySequence(Qt::CTRL | Qt::Key_L), &TfrmMain::btnLockFileClick);
    btnUnlock = addToolButton(QStringLiteral("btnUnlock"), QCoreApplication::translate("TfrmMain", "Unlock"),
                              toolIcon(ToolIcon::Unlock),
                              QCoreApplication::translate("TfrmMain", "Unlock the selected locked files"),
                              QKeySequence(Qt::CTRL | Qt::Key_U), &TfrmMain::btnUnlockClick);
    btnSelfUnlock =
        addToolButton(QStringLiteral("btnSelfUnlock"), QCoreApplication::translate("TfrmMain", "Self Unlock"),
                      toolIcon(ToolIcon::SelfUnlock),
                      QCoreApplication::translate("TfrmMain", "Make self-unlocking programs of the selected files"),
                      QKeySequence(Qt::CTRL | Qt::Key_E), &TfrmMain::btnSelfUnlockClick);
    tlb1->addSeparator();
    btnFileMuller = addToolButton(
        QStringLiteral("btnFileMuller"), QCoreApplication::translate("TfrmMain", "Crush File"),
        toolIcon(ToolIcon::Crush),
        QCoreApplication::translate("TfrmMain", "Overwrite the selected files three times and delete them"),
        QKeySequence(Qt::SHIFT | Qt::Key_Delete), &TfrmMain::btnFileMullerClick);
    btnRefresh =
        addToolButton(QStringLiteral("btnRefresh"), QCoreApplication::translate("TfrmMain", "Refresh"),
                      toolIcon(ToolIcon::Refresh), QCoreApplication::translate("TfrmMain", "Re-read the file list"),
                      QKeySequence(Qt::Key_F5), &TfrmMain::btnRefreshClick);
    btnSet = addToolButton(
        QStringLiteral("btnSet"), QCoreApplication::translate("TfrmMain", "Settings"), toolIcon(ToolIcon::Settings),
        QCoreApplication::translate("TfrmMain", "Encryption, compression, temporary folder and key box settings"),
        QKeySequence(Qt::CTRL | Qt::Key_Comma), &TfrmMain::btnSetClick);
    btnHelp =
        addToolButton(QStringLiteral("btnHelp"), QCoreApplication::translate("TfrmMain", "Help"),
                      toolIcon(ToolIcon::Help), QCoreApplication::translate("TfrmMain", "About Kelvora and its manual"),
                      QKeySequence(Qt::Key_F1), &TfrmMain::btnHelpClick);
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
    panel1_->setAccessibleName(ui(messages::StatusPathName));
    // A long path must not widen the window: it is cut, the label's tooltip has it whole.
    panel1_->setMinimumWidth(1);
    panel1_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_ = new QLabel(stat1);
    summary_->setObjectName(QStringLiteral("statusSummary"));
    summary_->setAccessibleName(ui(messages::StatusSummaryName));
    stat1->addWidget(panel0_);
    stat1->addWidget(panel1_, 1);
    stat1->addPermanentWidget(summary_);
}

bool TfrmMain::askCancelBatch() {
    QMessageBox box(
        QMessageBox::Question, ui(messages::ProgramName),
        QCoreApplication::translate("TfrmMain", "Files are still being processed. Cancel the work and close Kelvora?"),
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
        showInfo(this, selectFirst());
        return;
    }
    QStringList shared;
    if (!askCrushFolders(this, folders, &shared)) return;
    if (!shared.isEmpty() &&
        !askOkCancel(this, ui(messages::CrushFolderLinkedQuestion).arg(displayPath(shared.first())))) {
        return;
    }
    startBatch(BatchSession::Kind::CrushFolders, folders, QString(), {});
}

namespace {

std::vector<std::filesystem::path> pathsOf(const QStringList& paths) {
    std::vector<std::filesystem::path> result;
    for (const QString& path : paths)
        result.push_back(nativePath(path));
    return result;
}

}  // namespace

void TfrmMain::lockFiles(const QStringList& items, const QStringList& folders) {
    startWritingBatch(BatchSession::Kind::Lock, items,
                      locked::withFolders(locked::LockWorker, locked::lockFolder, pathsOf(folders)));
}

void TfrmMain::selfUnlockFiles(const QStringList& items, const QStringList& folders) {
    startWritingBatch(
        BatchSession::Kind::SelfUnlock, items,
        locked::withFolders(selfunlock::SelfUnlockWorker, selfunlock::SelfUnlockFolderWorker, pathsOf(folders)));
}

// Lock and Self Unlock ask the same questions in the same order: the files
// first (folders only when the user asked for them), then one new password,
// typed twice.
void TfrmMain::startWritingBatch(BatchSession::Kind kind, const QStringList& files, locked::FileWorker worker) {
    if (isBusy()) return;
    progress().reset();
    if (files.isEmpty()) {
        showInfo(this, selectFirst());
        return;
    }
    const std::optional<config::EncryptionSetting> encryption = settingsEncryption();
    const bool unencrypted = encryption == config::EncryptionSetting::None;
    const NewBatchPassword answer =
        askNewBatchPassword(this, locked::messages::SetPassword, files, encryption == config::EncryptionSetting::Strong,
                            unencrypted ? ui(messages::LockWithoutEncryption) : QString());
    if (answer.password.isEmpty()) return;
    // Kept before the batch starts: a password that could not be kept is
    // told while the user can still cancel, before anything is written.
    if (answer.saveToKeyBox && !saveInKeyBox(this, keyBoxNameFor(files.first()), answer.password)) return;
    batchUnencrypted_ = unencrypted && !answer.strong;
    startBatch(kind, files, answer.password, std::move(worker), answer.strong);
}

void TfrmMain::btnUnlockClick() {
    if (isBusy()) return;
    const QString first = browser_->firstSelectedPath();
    if (first.isEmpty() || !isRegularFile(first)) {
        progress().reset();
        showInfo(this, selectFirst());
        return;
    }
    unlockFiles(browser_->selectedFiles());
}

void TfrmMain::UnlockFileByPath(const QString& path) {
    if (isBusy()) return;
    if (!isRegularFile(path)) {
        progress().reset();
        showInfo(nullptr, selectFirst());
        return;
    }
    unlockFiles({path});
}

// The first file is checked to be a locked file before the password is
// asked, and checked against the password before anything is written: in
// the password box, which stays for another try after a wrong one.
void TfrmMain::unlockFiles(const QStringList& files) {
    if (isBusy()) return;
    progress().reset();
    if (files.isEmpty()) {
        showInfo(this, selectFirst());
        return;
    }
    const std::optional<locked::LockedFileProbe> first = lookAtFirst(files.first());
    if (!first) return;
    const QString password = askUnlockPassword(files, first->kind == locked::LockedKind::Strong, first->unencrypted);
    if (password.isEmpty()) return;
    startBatch(BatchSession::Kind::Unlock, files, password, locked::UnlockWorker);
}

// What the first file of an unlock is, from its start and its end: a file
// that is no locked file is refused before the password is asked. nullopt
// after a refusal was shown.
std::optional<locked::LockedFileProbe> TfrmMain::lookAtFirst(const QString& file) {
    try {
        const locked::LockedFileProbe probe = locked::probeLockedFile(nativePath(file));
        if (probe.kind != locked::LockedKind::NotLocked) return probe;
    } catch (const EReadError&) {
        // Cut short while it was read: said as of any other file that is not locked.
    } catch (const std::exception& error) {
        showError(this, ui(messages::CouldNotRead).arg(displayPath(file), displayPath(pathFromBytes(error.what()))));
        return std::nullopt;
    }
    showInfo(this, ui(locked::messages::FormatError));
    return std::nullopt;
}

QString TfrmMain::askUnlockPassword(const QStringList& files, bool strongFile, bool unencrypted) {
    PasswordDialog dialog(this, ui(locked::messages::FilePassword), files, PasswordDialog::Purpose::ExistingPassword,
                          password::formatOf(strongFile));
    if (unencrypted) dialog.setNotice(ui(messages::FileWithoutEncryption));
    // Cancel in the box ends a Kelvora 2 key derivation at once.
    dialog.setCheck(
        [file = nativePath(files.first())](const std::string& password) { return checkFirstFile(file, password); },
        [] { progress().requestCancel(); }, checkDropped);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.password();
}

void TfrmMain::startBatch(BatchSession::Kind kind, const QStringList& files, const QString& password,
                          locked::FileWorker worker, bool strong) {
    if (kind != BatchSession::Kind::Lock && kind != BatchSession::Kind::SelfUnlock) batchUnencrypted_ = false;
    process_ = new TfrmProcess(progress(), this);
    process_->setFiles(files);
    if (kind == BatchSession::Kind::Crush) process_->showPasses(crusher::CrushPasses);
    setBusyLook(true);
    const bool started = kind == BatchSession::Kind::Crush ? batch_->startCrush(files)
                         : kind == BatchSession::Kind::CrushFolders
                             ? batch_->startCrushFolders(files)
                             : batch_->start(kind, files, password, std::move(worker), strong);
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
    progress().State.store(ProgressState::Idle);
    setBusyLook(false);
    browser_->refreshSelecting(outcome.outputs.isEmpty() ? browser_->selectedPaths() : outcome.outputs);
    QString summary = summaryOf(outcome);
    if (batchUnencrypted_ && outcome.done > 0) summary = ui(messages::StoredWithoutEncryption).arg(summary);
    batchUnencrypted_ = false;
    summary_->setText(summary);
    summary_->setToolTip(summary);
    if (closeRequested_) {
        close();
        return;
    }
    if (outcome.elapsedMs > notifyAfterMs && !isActiveWindow() && notifier)
        notifier(ui(messages::ProgramName), summary);
    if (outcome.failure) showError(this, *outcome.failure);
    if (!outcome.notes.isEmpty()) showInfo(this, leftOutText(outcome.notes));
    // The file in work was deleted although Cancel was pressed: say so
    // where it cannot be missed.
    if (outcome.kind == BatchSession::Kind::Crush && crushWasCutShort(outcome)) {
        QString report = crushReport(outcome);
        report[0] = report[0].toUpper();  // a sentence of its own here
        showInfo(this, report);
    }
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
        if (isRegularFile(path)) files << path;
    }
    if (files.isEmpty()) {
        showInfo(this, selectFirst());
        return;
    }
    if (!askCrush(this, ui(crusher::messages::ConfirmCrush), files)) return;
    // Other hard links share the content: their names would keep nothing but
    // noise. Such a file is crushed only with the user's word.
    QStringList confirmed;
    for (const QString& file : files) {
        const std::size_t others = crusher::otherLinkCount(nativePath(file));
        if (others > 0 && !askCrushLinked(this, ui(messages::CrushLinkedQuestion).arg(displayPath(file)).arg(others))) {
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
    add(QStringLiteral("menuLock"), QCoreApplication::translate("TfrmMain", "Lock"), &TfrmMain::btnLockFileClick);
    add(QStringLiteral("menuUnlock"), QCoreApplication::translate("TfrmMain", "Unlock"), &TfrmMain::btnUnlockClick);
    add(QStringLiteral("menuSelfUnlock"), QCoreApplication::translate("TfrmMain", "Self Unlock"),
        &TfrmMain::btnSelfUnlockClick);
    add(QStringLiteral("menuCrush"), QCoreApplication::translate("TfrmMain", "Crush"), &TfrmMain::btnFileMullerClick);
    // The selected folders, each into one file; and crushed with all they hold.
    const bool folders = !partSelection(browser_->selectedPaths()).folders.isEmpty();
    add(QStringLiteral("menuLockFolder"), ui(messages::LockFolder), &TfrmMain::lockFolderClick)
        ->setEnabled(folders && !isBusy());
    add(QStringLiteral("menuCrushFolder"), ui(messages::CrushFolder), &TfrmMain::crushFolderClick)
        ->setEnabled(folders && !isBusy());
    menu->addSeparator();
    QAction* open = menu->addAction(QCoreApplication::translate("TfrmMain", "Open containing folder"), this,
                                    [this] { folderOpener(browser_->currentFolder()); });
    open->setObjectName(QStringLiteral("menuOpenFolder"));
    return menu;
}

void TfrmMain::btnRefreshClick() {
    browser_->refresh();
}

void TfrmMain::lv1Click() {
    panel1_->clear();
    panel1_->setToolTip(QString());
    const QString first = browser_->firstSelectedPath();
    if (first.isEmpty() || !isRegularFile(first)) return;
    const QString shown = displayPath(first);
    panel1_->setText(shown);
    panel1_->setToolTip(shown);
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
    if (!startAction_.files.isEmpty()) {
        argumentPending_ = false;
        QStringList paths;
        for (const QString& argument : std::as_const(startAction_.files))
            paths << absolutePath(argument);
        act(startAction_.action, paths);
        return;
    }
    if (startArgument_.isEmpty()) return;
    const QString file = absolutePath(startArgument_);
    if (!isRegularFile(file)) return;
    argumentPending_ = false;
    browser_->showFile(file);
    if (isLockedFileName(file)) UnlockFileByPath(file);
}

// The file manager's "Lock with Kelvora": the files and folders it names,
// each folder into one file (naming a folder there is the user's choice).
void TfrmMain::lockNamed(const QStringList& paths) {
    const SelectionParts parts = partSelection(paths);
    if (!parts.all.isEmpty()) browser_->showFile(parts.all.first());
    lockFiles(parts.all, parts.folders);
}

void TfrmMain::handleRequest(const StartRequest& request) {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    requests_.push_back(request);
    serveRequests();
}

// One request at a time, and only while the window is free: a password box
// or a batch finishes first.
void TfrmMain::serveRequests() {
    if (requests_.empty()) {
        requestTimer_->stop();
        return;
    }
    if (isBusy() || QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
        requestTimer_->start();
        return;
    }
    const StartRequest request = requests_.front();
    requests_.pop_front();
    if (!requests_.empty()) requestTimer_->start();
    serve(request);
}

void TfrmMain::serve(const StartRequest& request) {
    if (!request.files.isEmpty()) {
        act(request.action, request.files);
        return;
    }
    if (request.file.isEmpty()) return;
    if (isDirectory(request.file)) {
        browser_->showFolder(request.file);
        return;
    }
    if (!isRegularFile(request.file)) return;
    browser_->showFile(request.file);
    if (isLockedFileName(request.file)) UnlockFileByPath(request.file);
}

namespace {

// The locked files a file manager's selection stands for: a folder stands
// for those in it and in its subfolders (links are not followed, so nothing
// outside the folder is reached).
QStringList lockedFilesOf(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (isRegularFile(path)) {
            files << path;
            continue;
        }
        if (!isDirectory(path)) continue;
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(
            nativePath(path), std::filesystem::directory_options::skip_permission_denied, error);
        QStringList inFolder;
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            const QString file = pathFromNative(walk->path());
            if (walk->is_regular_file(error) && !walk->is_symlink(error) && isLockedFileName(file)) inFolder << file;
        }
        inFolder.sort();
        files << inFolder;
    }
    return files;
}

}  // namespace

// The file manager's items: each command asks its questions as its button
// does. Naming a folder there is the user's choice: Lock and Self Unlock
// take it into one file, Crush takes folders with all they hold (after their
// own question) when no single files are named.
void TfrmMain::act(FileAction action, const QStringList& paths) {
    if (isBusy()) return;
    const SelectionParts parts = partSelection(paths);
    switch (action) {
        case FileAction::Lock:
            lockNamed(paths);
            break;
        case FileAction::Unlock: {
            const QStringList files = lockedFilesOf(paths);
            if (!files.isEmpty()) browser_->showFile(files.first());
            unlockFiles(files);
            break;
        }
        case FileAction::SelfUnlock:
            if (!parts.all.isEmpty()) browser_->showFile(parts.all.first());
            selfUnlockFiles(parts.all, parts.folders);
            break;
        case FileAction::Crush:
            if (!parts.all.isEmpty()) browser_->showFile(parts.all.first());
            progress().reset();
            if (parts.files.isEmpty() && !parts.folders.isEmpty())
                crushFolders(parts.folders);
            else
                crushFiles(parts.files);
            break;
    }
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

// The bytes of each dropped item's name, from its URL's percent-encoded
// path: QUrl::toLocalFile would turn a name that is not UTF-8 into U+FFFD.
// Folders come too: a folder dropped on the window is meant to be locked, so
// it is taken without a question.
SelectionParts droppedFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        paths << pathFromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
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
