#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QStringList>
#include <cstdint>
#include <vector>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvora {
class ProgressState;
}

namespace kelvora::app {

// The progress window of a batch: a child of the main window, centred on it,
// with no title bar and no way to close it but the batch ending or Cancel.
// Its timer paints the shared ProgressState every 10 ms: the step and its
// bar, the file k of n, a bar over the whole batch (by bytes), the speed and
// the time left.
class TfrmProcess : public QFrame {
    Q_OBJECT

public:
    TfrmProcess(ProgressState& progress, QWidget* mainWindow);

    // The paths of the batch, in order; the one in work gets selected.
    void setFiles(const QStringList& paths);
    void addFile(const QString& path);
    QStringList files() const;

    // Keeps the window in the middle of its parent, also after the parent resized.
    void centreOnParent();

    // A crush run: its stage has no step text; the caption tells the pass
    // (of `passes`) from the bytes written so far.
    void showPasses(int passes);

public slots:
    void btnCancelClick();
    void tmr1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's widgets; tests find them by object name.
    QLabel* lblTip = nullptr;
    QProgressBar* gStep1 = nullptr;
    QLabel* lblCount = nullptr;
    QProgressBar* gAll = nullptr;
    QLabel* lblSpeed = nullptr;
    QPushButton* btnCancel = nullptr;
    QListWidget* lstFile = nullptr;
    QTimer* tmr1 = nullptr;

    void addItem(const QString& path);
    void showPass();
    void showBar(std::int32_t done, std::int32_t total);
    void selectCurrentFile();
    void showOverall(int row, double stageFraction);
    // The files k of n of a folder in work, its speed and time left; returns
    // the share of its bytes done.
    double showTree();

    ProgressState& progress_;
    QHash<QString, int> rowOfPath_;
    std::vector<qint64> bytesBefore_;  // per file: the bytes of every file before it; one more at the end
    QString shownFile_;
    int currentRow_ = -1;
    int passes_ = 0;
    qint64 overallDone_ = 0;
    QElapsedTimer clock_;
    qint64 lastSpeedUpdate_ = -1000;
};

}  // namespace kelvora::app
