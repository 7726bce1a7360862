#pragma once

#include <QFrame>
#include <QStringList>
#include <cstdint>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvora::crypto {
class ProgressState;
}

namespace kelvora::app {

// The progress window of a batch: a child of the main window, centred on it,
// with no title bar and no way to close it but the batch ending or Cancel.
// Its timer shows the shared ProgressState every 10 ms.
class TfrmProcess : public QFrame {
    Q_OBJECT

public:
    TfrmProcess(crypto::ProgressState& progress, QWidget* mainWindow);

    // The paths of the batch, in order; the one in work gets selected.
    void addFile(const QString& path);
    QStringList files() const;

    // Keeps the window in the middle of its parent, also after the parent resized.
    void centreOnParent();

    QLabel* lblTip = nullptr;
    QProgressBar* gStep1 = nullptr;
    QPushButton* btnCancel = nullptr;
    QListWidget* lstFile = nullptr;
    QTimer* tmr1 = nullptr;

public slots:
    void btnCancelClick();
    void tmr1Timer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showBar(std::int32_t done, std::int32_t total);
    void selectCurrentFile();

    crypto::ProgressState& progress_;
};

}  // namespace kelvora::app
