#include "app/process/TfrmProcess.h"

#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

#include "core/crypto/ProgressState.h"

namespace kelvora::app {

TfrmProcess::TfrmProcess(crypto::ProgressState& progress, QWidget* mainWindow)
    : QFrame(mainWindow), progress_(progress) {
    setObjectName(QStringLiteral("frmProcess"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFixedSize(308, 202);

    lblTip = new QLabel(QStringLiteral("going"), this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setGeometry(32, 8, 241, 20);

    gStep1 = new QProgressBar(this);
    gStep1->setObjectName(QStringLiteral("gStep1"));
    gStep1->setGeometry(32, 32, 241, 25);
    gStep1->setRange(0, 1);
    gStep1->setValue(0);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(112, 64, 89, 25);
    btnCancel->setToolTip(QStringLiteral("Stop the work after the current block (Esc)"));
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProcess::btnCancelClick);

    // Escape cancels while the main window is active, as in any progress dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TfrmProcess::btnCancelClick);

    lstFile = new QListWidget(this);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setGeometry(2, 96, 304, 104);
    lstFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstFile->setSelectionMode(QAbstractItemView::SingleSelection);

    tmr1 = new QTimer(this);
    tmr1->setInterval(10);
    connect(tmr1, &QTimer::timeout, this, &TfrmProcess::tmr1Timer);
    tmr1->start();

    mainWindow->installEventFilter(this);
    centreOnParent();
    show();
    raise();
    btnCancel->setFocus();
}

void TfrmProcess::addFile(const QString& path) {
    lstFile->addItem(path);
}

QStringList TfrmProcess::files() const {
    QStringList paths;
    for (int row = 0; row < lstFile->count(); ++row)
        paths << lstFile->item(row)->text();
    return paths;
}

void TfrmProcess::centreOnParent() {
    if (QWidget* parent = parentWidget()) {
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    }
}

void TfrmProcess::btnCancelClick() {
    progress_.requestCancel();
}

void TfrmProcess::tmr1Timer() {
    const std::int32_t state = progress_.State.load();
    if (state == crypto::ProgressState::Idle) return;
    lblTip->setText(QString::fromStdString(progress_.StepText()));
    if (state == crypto::ProgressState::ChunkStage) showBar(progress_.ChunksDone.load(), progress_.ChunksTotal.load());
    if (state == crypto::ProgressState::ByteStage) showBar(progress_.BytesDone.load(), progress_.BytesTotal.load());
    if (state == crypto::ProgressState::FileDone || state == crypto::ProgressState::Failed) {
        progress_.foldFinishedState(state);
    }
    selectCurrentFile();
}

bool TfrmProcess::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) centreOnParent();
    return QFrame::eventFilter(watched, event);
}

void TfrmProcess::showBar(std::int32_t done, std::int32_t total) {
    // QProgressBar ignores values outside its range and turns an empty range
    // into a busy indicator; the bar is to stand at 0 % for an empty stage and
    // hold a position past either end at that end.
    const std::int32_t maximum = std::max(total, 1);
    gStep1->setRange(0, maximum);
    gStep1->setValue(std::clamp(total > 0 ? done : 0, 0, maximum));
}

void TfrmProcess::selectCurrentFile() {
    const QString current = QString::fromStdString(progress_.CurrentFile());
    for (int row = 0; row < lstFile->count(); ++row) {
        if (lstFile->item(row)->text() == current) {
            if (lstFile->currentRow() != row) lstFile->setCurrentRow(row);
            return;
        }
    }
    lstFile->clearSelection();
}

}  // namespace kelvora::app
