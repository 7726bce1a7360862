/*
 * Shows the progress of a batch by polling. A timer tick takes a snapshot of the shared
 * ProgressState, paints the caption and step bar, finds the row of the current file, then moves
 * the bar of the whole batch. The batch bar rests on running byte sums, which setFiles() or
 * addFile() must fill before it can move. Cancelling goes the other way: the button and Escape
 * only put a request into the shared state, and nothing here closes the window.
 */
#include "app/process/TfrmProcess.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/common/AppMessages.h"
#include "app/common/FilePaths.h"
#include "core/io/ProgressState.h"

namespace kelvora::app {

namespace {

// Hours appear only from 3600 seconds on, and the leading figure is not padded: 65 gives "1:05",
// 3599 gives "59:59" and 3725 gives "1:02:05".
QString timeText(qint64 seconds) {
    if (seconds >= 3600) {
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The progress state is held by reference and must outlive this window. The main window must not
// be null, as the event filter is installed on it.
TfrmProcess::TfrmProcess(ProgressState& progress, QWidget* mainWindow) : QFrame(mainWindow), progress_(progress) {
    setObjectName(QStringLiteral("frmProcess"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFixedSize(308, 266);

    lblTip = new QLabel(ui(steps::Going), this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setGeometry(32, 8, 241, 20);

    gStep1 = new QProgressBar(this);
    gStep1->setObjectName(QStringLiteral("gStep1"));
    gStep1->setGeometry(32, 32, 241, 25);
    gStep1->setRange(0, 1);
    gStep1->setValue(0);
    gStep1->setAccessibleName(ui(messages::StepBarName));

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setGeometry(32, 62, 241, 18);

    gAll = new QProgressBar(this);
    gAll->setObjectName(QStringLiteral("gAll"));
    gAll->setGeometry(32, 82, 241, 16);
    // Thousandths of the batch, matching the factor 1000 in showOverall().
    gAll->setRange(0, 1000);
    gAll->setValue(0);
    gAll->setTextVisible(false);
    gAll->setAccessibleName(ui(messages::BatchBarName));

    lblSpeed = new QLabel(this);
    lblSpeed->setObjectName(QStringLiteral("lblSpeed"));
    lblSpeed->setGeometry(32, 100, 241, 18);

    btnCancel = new QPushButton(QCoreApplication::translate("TfrmProcess", "Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(109, 124, 89, 28);
    btnCancel->setToolTip(QCoreApplication::translate("TfrmProcess", "Stop the work after the current block (Esc)"));
    connect(btnCancel, &QPushButton::clicked, this, &TfrmProcess::btnCancelClick);

    // Escape cancels while the main window is active, as in any progress dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &TfrmProcess::btnCancelClick);

    lstFile = new QListWidget(this);
    lstFile->setObjectName(QStringLiteral("lstFile"));
    lstFile->setGeometry(2, 160, 304, 104);
    lstFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lstFile->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFile->setUniformItemSizes(true);
    lstFile->setAccessibleName(ui(messages::BatchFilesName));
    lstFile->setAccessibleDescription(ui(messages::BatchFilesDescription));

    tmr1 = new QTimer(this);

    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(10);
    connect(tmr1, &QTimer::timeout, this, &TfrmProcess::tmr1Timer);
    tmr1->start();
    // Speeds are averages over the time since this point, not momentary rates.
    clock_.start();

    // A child gets no event when its parent is resized, so the parent's events are watched in
    // eventFilter().
    mainWindow->installEventFilter(this);
    centreOnParent();
    show();
    raise();
    btnCancel->setFocus();
}

// Builds running sums: sizes 100, 0 and 300 give 0, 100, 101, 401. An empty file counts as one
// byte, so each row has a share of the bar and the total is never zero. If a path is listed twice,
// the lookup keeps its last row.
void TfrmProcess::setFiles(const QStringList& paths) {
    lstFile->clear();
    rowOfPath_.clear();
    bytesBefore_.assign(1, 0);
    bytesBefore_.reserve(static_cast<std::size_t>(paths.size()) + 1);
    rowOfPath_.reserve(paths.size());
    for (const QString& path : paths) {
        rowOfPath_.insert(path, static_cast<int>(bytesBefore_.size()) - 1);
        bytesBefore_.push_back(bytesBefore_.back() + std::max<qint64>(fileSize(path), 1));
    }
    for (const QString& path : paths)
        addItem(path);
    lblCount->setText(QCoreApplication::translate("TfrmProcess", "File 0 of %1").arg(lstFile->count()));
}

// Works without setFiles() too, by putting in the leading zero itself. The row is taken from the
// count before the item is added, so these steps must keep their order.
void TfrmProcess::addFile(const QString& path) {
    if (bytesBefore_.empty()) bytesBefore_.push_back(0);
    rowOfPath_.insert(path, lstFile->count());
    addItem(path);
    bytesBefore_.push_back(bytesBefore_.back() + std::max<qint64>(fileSize(path), 1));
    lblCount->setText(QCoreApplication::translate("TfrmProcess", "File 0 of %1").arg(lstFile->count()));
}

QStringList TfrmProcess::files() const {
    QStringList paths;
    // The full path comes from the item's data, because the visible text went through
    // displayPath().
    for (int row = 0; row < lstFile->count(); ++row)
        paths << lstFile->item(row)->data(Qt::UserRole).toString();
    return paths;
}

void TfrmProcess::centreOnParent() {
    if (QWidget* parent = parentWidget()) {
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
    }
}

void TfrmProcess::addItem(const QString& path) {
    // Passing the list to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(displayPath(path), lstFile);
    item->setData(Qt::UserRole, path);
}

// With 0, the initial value, the caption keeps the step text.
void TfrmProcess::showPasses(int passes) {
    passes_ = passes;
}

void TfrmProcess::btnCancelClick() {
    progress_.requestCancel();
}

// The order matters: showPass() overwrites the caption set just before it, selectCurrentFile()
// sets the row that showOverall() needs, and showTree() comes after it because both write the
// count label and the folder's figures are to win.
void TfrmProcess::tmr1Timer() {
    const ProgressSnapshot view = progress_.snapshot();
    const std::int32_t state = view.state;
    // While idle, the last picture stays as it is.
    if (state == ProgressState::Idle) return;
    lblTip->setText(ui(view.step.c_str()));
    if (passes_ > 0 && state == ProgressState::ByteStage) showPass();
    double fraction = view.fraction();
    if (view.inStage()) showBar(view.done, view.total);
    if (state == ProgressState::FileDone || state == ProgressState::Failed) {
        progress_.foldFinishedState(state);
        // A finished file counts in full, whatever fraction the snapshot gave; a failed one keeps
        // the fraction it had reached.
        if (state == ProgressState::FileDone) fraction = 1.0;
    }
    selectCurrentFile();
    // A folder in work counts its own files and bytes.
    if (progress_.TreeFilesTotal.load() > 0 && state != ProgressState::FileDone) fraction = showTree();
    showOverall(currentRow_, fraction);
}

double TfrmProcess::showTree() {
    const std::int64_t files = progress_.TreeFilesTotal.load();
    const std::int64_t bytes = progress_.TreeBytesTotal.load();
    // Held at the total, so that neither the share nor the time left can run past the end.
    const std::int64_t bytesDone = std::min(progress_.TreeBytesDone.load(), bytes);
    // The file in work is one more than those done, capped at the total: with 3 of 3 done it stays
    // "File 3 of 3".
    lblCount->setText(QStringLiteral("File %1 of %2 in the folder")
                          .arg(qint64(std::min(progress_.TreeFilesDone.load() + 1, files)))
                          .arg(qint64(files)));
    // The stages of a folder's archive cannot know its length: its bytes stand in.
    const ProgressScale scale(bytes);
    showBar(scale(bytesDone), scale(bytes));
    const qint64 elapsed = clock_.elapsed();
    // Waits half a second for a usable average, then updates at most every 250 ms so the text
    // stays readable. Without bytes done the speed would be zero and the time left a division by
    // zero. For example, 6,000,000 of 15,000,000 bytes in 2000 ms give 3,000,000 per second and
    // "0:03" left.
    if (elapsed >= 500 && elapsed - lastSpeedUpdate_ >= 250 && bytesDone > 0) {
        lastSpeedUpdate_ = elapsed;
        const double perSecond = static_cast<double>(bytesDone) * 1000.0 / static_cast<double>(elapsed);
        lblSpeed->setText(
            QStringLiteral("%1/s, %2 left")
                .arg(QLocale().formattedDataSize(static_cast<qint64>(perSecond), 1, QLocale::DataSizeTraditionalFormat),
                     timeText(std::llround(static_cast<double>(bytes - bytesDone) / perSecond))));
    }
    return bytes > 0 ? static_cast<double>(bytesDone) / static_cast<double>(bytes) : 0.0;
}

bool TfrmProcess::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) centreOnParent();
    // The event is only observed; the parent still handles its own resize.
    return QFrame::eventFilter(watched, event);
}

void TfrmProcess::showPass() {
    const std::int64_t total = progress_.BytesTotal.load();
    if (total <= 0) return;
    const std::int64_t done = progress_.BytesDone.load();
    // The total spans the passes together. With 3 passes and 300 bytes, 0 done gives pass 1, 100
    // gives pass 2, and 300 would give 4 but is held at 3. The clamp needs at least one pass,
    // which tmr1Timer() checks before calling.
    const int pass = static_cast<int>(std::clamp<std::int64_t>(done * passes_ / total + 1, 1, passes_));
    lblTip->setText(ui(messages::CrushPass).arg(pass).arg(passes_));
}

void TfrmProcess::showBar(std::int32_t done, std::int32_t total) {
    // QProgressBar ignores values outside its range and turns an empty range
    // into a busy indicator; the bar is to stand at 0 % for an empty stage and
    // hold a position past either end at that end.
    const std::int32_t maximum = std::max(total, 1);
    // The range goes first: a position beyond the previous stage's maximum would otherwise be
    // ignored.
    gStep1->setRange(0, maximum);
    gStep1->setValue(std::clamp(total > 0 ? done : 0, 0, maximum));
}

// A lookup, not a scan: a batch may list thousands of files.
void TfrmProcess::selectCurrentFile() {
    const QString current = pathFromBytes(progress_.CurrentFile());
    // With the same file still in work the list is left alone, so a row the user clicked stays
    // selected until the next file.
    if (current == shownFile_) return;
    shownFile_ = current;
    // An unlisted path gives -1, on which showOverall() leaves the batch bar and the speed as they
    // are.
    currentRow_ = rowOfPath_.value(current, -1);
    if (currentRow_ < 0) {
        lstFile->clearSelection();
        return;
    }
    lstFile->setCurrentRow(currentRow_);
    lblCount->setText(
        QCoreApplication::translate("TfrmProcess", "File %1 of %2").arg(currentRow_ + 1).arg(lstFile->count()));
}

// The whole batch by bytes: the files before the one in work, and the share
// of its current stage. A file's stages each run from 0 to 100 %, so the
// figure is held from going back.
void TfrmProcess::showOverall(int row, double stageFraction) {
    // Fewer than two sums means no files. Otherwise the extra sum at the end makes row + 1 valid
    // for the last row too.
    if (row < 0 || bytesBefore_.size() < 2) return;
    const qint64 total = bytesBefore_.back();
    const qint64 fileBytes = bytesBefore_[row + 1] - bytesBefore_[row];
    // With sums 0, 100, 101, 401, row 2 at half its stage gives 101 + 150 = 251 bytes, and the bar
    // stands at 251 * 1000 / 401 = 625.
    const auto done = bytesBefore_[row] + static_cast<qint64>(stageFraction * static_cast<double>(fileBytes));
    overallDone_ = std::max(overallDone_, done);
    gAll->setValue(static_cast<int>(overallDone_ * 1000 / std::max<qint64>(total, 1)));

    const qint64 elapsed = clock_.elapsed();
    if (progress_.TreeFilesTotal.load() > 0) return;  // showTree() tells the folder's speed
    if (elapsed - lastSpeedUpdate_ < 250 || elapsed < 500) return;
    lastSpeedUpdate_ = elapsed;
    const double perSecond = static_cast<double>(overallDone_) * 1000.0 / static_cast<double>(elapsed);
    // Nothing done yet: the label stays, and the division below is avoided.
    if (perSecond <= 0) return;
    const auto left = std::llround(static_cast<double>(total - overallDone_) / perSecond);
    lblSpeed->setText(
        QCoreApplication::translate("TfrmProcess", "%1/s, %2 left")
            .arg(QLocale().formattedDataSize(static_cast<qint64>(perSecond), 1, QLocale::DataSizeTraditionalFormat),
                 timeText(left)));
}

}  // namespace kelvora::app
