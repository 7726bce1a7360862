#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <optional>

#include "app/main/BatchSession.h"

class QAction;
class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;

namespace kelvora::app {

class FileBrowser;
class TfrmProcess;

// The main window: the toolbar of commands, the folder tree and file list,
// the status bar, and the poll timer that notices the end of a batch.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // `startArgument` is the program's first command-line argument, handled on
    // the window's first activation.
    explicit TfrmMain(const QString& startArgument = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // A batch (or a crush run) is going exactly while the progress window exists.
    bool isBusy() const;
    TfrmProcess* processWindow() const;
    FileBrowser* browser() const { return browser_; }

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
    QTimer* TimeProcess = nullptr;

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

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void buildToolBar();
    void buildStatusBar();
    void TimeProcessTimer();
    bool askCancelBatch();
    bool passesUnlockCheck(const QString& file, const QString& password);
    void startWritingBatch(BatchSession::Kind kind, locked::FileWorker worker);
    void startBatch(BatchSession::Kind kind, const QStringList& files, const QString& password,
                    locked::FileWorker worker);
    std::optional<QString> crushFiles(const QStringList& files);
    void endProcessWindow();
    QToolButton* addToolButton(const QString& objectName, const QString& caption, const QIcon& icon,
                               const QString& hint, const QKeySequence& shortcut, void (TfrmMain::*handler)());

    FileBrowser* browser_ = nullptr;
    BatchSession* batch_ = nullptr;
    QLabel* panel0_ = nullptr;
    QLabel* panel1_ = nullptr;
    QPointer<TfrmProcess> process_;
    QString startArgument_;
    bool argumentPending_ = true;
    bool crushRunning_ = false;
    bool closeRequested_ = false;
};

}  // namespace kelvora::app
