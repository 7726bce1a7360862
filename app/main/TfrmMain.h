#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "app/common/StartRequest.h"
#include "app/main/BatchSession.h"
#include "app/main/FolderCommands.h"
#include "core/config/SysConfig.h"
#include "core/locked/UnlockWorker.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace kelvora::app {

class FileBrowser;
class TfrmProcess;

// The main window: the toolbar of commands, the places, folder tree and file
// list, the status bar; it starts every long job on the batch session and
// hears of its end through the session's finished() signal.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // `startArgument` is the program's first command-line argument, handled on
    // the window's first activation.
    explicit TfrmMain(const QString& startArgument = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // On the first activation, run `action` on these files and folders (the
    // file manager's "Lock with Kelvora" and its siblings) instead of
    // handling a start argument.
    void actOnStart(FileAction action, const QStringList& paths);
    void lockOnStart(const QStringList& files) { actOnStart(FileAction::Lock, files); }

    // A request that another start of Kelvora handed over (one window per
    // session): the window comes to the front, then, as soon as no dialog
    // is open and no batch runs, runs the request's action on its files,
    // or shows its file's folder and unlocks a locked file. Paths are absolute.
    void handleRequest(const kelvora::app::StartRequest& request);
    // Requests waiting for the window to be free.
    int pendingRequests() const { return static_cast<int>(requests_.size()); }

    // A batch (or a crush run) is going exactly while the progress window exists.
    bool isBusy() const;
    TfrmProcess* processWindow() const;
    FileBrowser* browser() const { return browser_; }
    // The text of the status bar's summary of the last batch.
    QString lastSummary() const;
    // The right-click menu of the file list, for the current selection.
    QMenu* buildListMenu();

    // How a finished batch is told when the window is not active: by default
    // the desktop's notification service, after batches longer than 10 s.
    std::function<void(const QString& title, const QString& text)> notifier;
    qint64 notifyAfterMs = 10000;
    // Opens a folder in the desktop's file manager ("Open containing folder").
    std::function<void(const QString& folder)> folderOpener;

public slots:
    void btnKeySafeClick();
    void btnLockFileClick();
    void btnUnlockClick();
    void UnlockFileByPath(const QString& path);
    void btnSelfUnlockClick();
    void btnFileMullerClick();
    void btnRefreshClick();
    void btnSetClick();
    void btnHelpClick();
    void lv1Click();
    // The list menu's "Lock Folder" and "Crush Folder": the selected folders.
    void lockFolderClick();
    void crushFolderClick();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's widgets; tests find them by object name.
    QToolBar* tlb1 = nullptr;
    QToolButton* btnKeySafe = nullptr;
    QToolButton* btnLockFile = nullptr;
    QToolButton* btnUnlock = nullptr;
    QToolButton* btnSelfUnlock = nullptr;
    QToolButton* btnFileMuller = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* btnSet = nullptr;
    QToolButton* btnHelp = nullptr;
    QTreeView* tv1 = nullptr;
    QTreeView* lv1 = nullptr;
    QStatusBar* stat1 = nullptr;

    void FormCreate();
    void FormActivate();
    void showSettingsWarnings(const config::SettingsWarnings& warnings);
    void buildToolBar();
    void buildStatusBar();
    void restoreWindow();
    void fitIntoScreen();
    void fitWhenFramed(int triesLeft);
    void rememberWindow() const;
    void batchEnded();
    bool askCancelBatch();
    bool unlockableFirst(const QString& file);
    bool passesUnlockCheck(const QString& file, const QString& password);
    // `items` in order; those of them that are folders also in `folders`.
    void lockFiles(const QStringList& items, const QStringList& folders = {});
    void selfUnlockFiles(const QStringList& items, const QStringList& folders = {});
    std::optional<locked::LockedFileProbe> lookAtFirst(const QString& file);
    QString askUnlockPassword(const QStringList& files, bool strong, bool unencrypted);
    void tellCrushOutcome(const BatchSession::Outcome& outcome, const QString& summary);
    void serveRequests();
    void serve(const StartRequest& request);
    void act(FileAction action, const QStringList& paths);
    void unlockFiles(const QStringList& files);
    void crushFiles(const QStringList& paths);
    void crushFolders(const QStringList& folders);
    void lockNamed(const QStringList& paths);
    SelectionParts filesAndAskedFolders();
    void startWritingBatch(BatchSession::Kind kind, const QStringList& files, locked::FileWorker worker);
    // `strong`: this batch writes Kelvora 2 whatever the settings say.
    void startBatch(BatchSession::Kind kind, const QStringList& files, const QString& password,
                    locked::FileWorker worker, bool strong = false);
    void setBusyLook(bool busy);
    void endProcessWindow();
    void fileActivated(const QString& path);
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QIcon& icon,
                               const QString& hint, const QKeySequence& shortcut, void (TfrmMain::*handler)());

    FileBrowser* browser_ = nullptr;
    BatchSession* batch_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* summary_ = nullptr;
    QList<QAction*> batchActions_;
    QPointer<TfrmProcess> process_;
    QString startArgument_;
    StartRequest startAction_;
    std::deque<StartRequest> requests_;
    QTimer* requestTimer_ = nullptr;
    bool batchUnencrypted_ = false;
    bool argumentPending_ = true;
    bool closeRequested_ = false;
    bool fitted_ = false;
};

}  // namespace kelvora::app
