#include "app/main/FileBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/AppMessages.h"
#include "app/common/FilePaths.h"
#include "app/main/FolderModel.h"

namespace kelvora::app {

namespace {

// A folder that takes longer than this to read says so over the list.
constexpr int SlowReadingMs = 300;

// The desktop theme's folder icons, and the style's plain folder icon where
// there is no theme (a bare X server, a minimal desktop).
class FallbackIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override {
        QIcon themed = QFileIconProvider::icon(type);
        if (!themed.isNull()) return themed;
        return QApplication::style()->standardIcon(type == File ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    }
    QIcon icon(const QFileInfo& info) const override {
        QIcon themed = QFileIconProvider::icon(info);
        if (!themed.isNull()) return themed;
        return QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    }
};

QFileIconProvider* iconProvider() {
    static FallbackIconProvider provider;
    return &provider;
}

void describe(QWidget* widget, const char* name, const char* description) {
    widget->setAccessibleName(QString::fromLatin1(name));
    widget->setAccessibleDescription(QString::fromLatin1(description));
}

}  // namespace

FileBrowser::FileBrowser(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("browser"));
    setChildrenCollapsible(false);
    addWidget(buildLeftPane());
    addWidget(buildRightPane());
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({190, 610});
    fillPlaces();
}

QWidget* FileBrowser::buildLeftPane() {
    auto* pane = new QSplitter(Qt::Vertical, this);
    pane->setObjectName(QStringLiteral("leftPane"));
    pane->setChildrenCollapsible(false);

    lstPlaces = new QListWidget(pane);
    lstPlaces->setObjectName(QStringLiteral("lstPlaces"));
    describe(lstPlaces, messages::PlacesName, messages::PlacesDescription);
    lstPlaces->setTextElideMode(Qt::ElideMiddle);
    lstPlaces->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click, or Enter on the keyboard.
    connect(lstPlaces, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); });
    connect(lstPlaces, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); });

    folderModel_ = new QFileSystemModel(this);
    folderModel_->setIconProvider(iconProvider());
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QDir::homePath());

    tv1 = new QTreeView(pane);
    tv1->setObjectName(QStringLiteral("tv1"));
    describe(tv1, messages::FoldersName, messages::FoldersDescription);
    tv1->setModel(folderModel_);
    for (int column = 1; column < folderModel_->columnCount(); ++column)
        tv1->hideColumn(column);
    tv1->setHeaderHidden(true);
    tv1->setRootIsDecorated(true);
    tv1->setSortingEnabled(true);
    tv1->sortByColumn(0, Qt::AscendingOrder);
    tv1->setSelectionMode(QAbstractItemView::SingleSelection);
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->setTextElideMode(Qt::ElideMiddle);
    setTreeRootFor(QDir::homePath());
    connect(tv1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { treeFolderChosen(current); });
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, &FileBrowser::keepTreeFolderInView);
    connect(folderModel_, &QFileSystemModel::layoutChanged, this, &FileBrowser::keepTreeFolderInView);
    connect(folderModel_, &QFileSystemModel::rowsInserted, this, &FileBrowser::keepTreeFolderInView);
    tv1->viewport()->installEventFilter(this);
    tv1->installEventFilter(this);

    pane->addWidget(lstPlaces);
    pane->addWidget(tv1);
    pane->setStretchFactor(0, 0);
    pane->setStretchFactor(1, 1);
    pane->setSizes({120, 320});
    return pane;
}

QWidget* FileBrowser::buildRightPane() {
    auto* pane = new QWidget(this);
    edtPath = new QLineEdit(pane);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    describe(edtPath, messages::PathName, messages::PathDescription);
    edtPath->setPlaceholderText(QStringLiteral("Folder"));
    edtPath->setToolTip(QString::fromLatin1(messages::PathDescription));
    connect(edtPath, &QLineEdit::returnPressed, this, &FileBrowser::pathEntered);
    connect(edtPath, &QLineEdit::textEdited, this, [this] { lblPathError->hide(); });
    edtPath->installEventFilter(this);

    lblPathError = new QLabel(pane);
    lblPathError->setObjectName(QStringLiteral("lblPathError"));
    lblPathError->setWordWrap(true);
    QPalette errorPalette = lblPathError->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    lblPathError->setPalette(errorPalette);
    lblPathError->hide();

    lv1 = new QTreeView(pane);
    lv1->setObjectName(QStringLiteral("lv1"));
    describe(lv1, messages::FilesName, messages::FilesDescription);
    lv1->setRootIsDecorated(false);
    lv1->setItemsExpandable(false);
    lv1->setUniformRowHeights(true);
    lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lv1->setTextElideMode(Qt::ElideMiddle);
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    lv1->setAllColumnsShowFocus(true);
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit listContextMenu(lv1->viewport()->mapToGlobal(pos)); });
    listModel_ = new FolderModel(this);
    lv1->setModel(listModel_);
    lv1->setSortingEnabled(true);
    lv1->sortByColumn(FolderModel::NameColumn, Qt::AscendingOrder);
    connect(lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileBrowser::listSelectionChanged);
    connect(listModel_, &FolderModel::aboutToApplyListing, this, &FileBrowser::takeViewState);
    connect(listModel_, &FolderModel::listingApplied, this, &FileBrowser::restoreViewState);
    connect(listModel_, &FolderModel::renameFailed, this, &FileBrowser::renameFailed);
    // The name takes the spare width; size, kind and date keep theirs,
    // wide enough for a date as this locale writes it.
    QHeaderView* header = lv1->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const QString sampleDate =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)), QLocale::ShortFormat);
    const int widths[] = {0, 90, 120, lv1->fontMetrics().horizontalAdvance(sampleDate) + 24};
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, widths[column]);
    }
    lv1->viewport()->installEventFilter(this);
    connect(lv1, &QTreeView::activated, this, &FileBrowser::listItemActivated);

    lblListMessage = new QLabel(lv1->viewport());
    lblListMessage->setObjectName(QStringLiteral("lblListMessage"));
    lblListMessage->setWordWrap(true);
    lblListMessage->setAlignment(Qt::AlignCenter);
    lblListMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblListMessage->hide();
    slowReading_ = new QTimer(this);
    slowReading_->setSingleShot(true);
    slowReading_->setInterval(SlowReadingMs);
    connect(slowReading_, &QTimer::timeout, this, &FileBrowser::updateListMessage);

    auto* up = new QAction(this);
    up->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    up->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QAction::triggered, this, &FileBrowser::goToParent);
    lv1->addAction(up);

    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edtPath);
    layout->addWidget(lblPathError);
    layout->addWidget(lv1);
    return pane;
}

// Home, the usual folders of the desktop that exist, the whole file system
// and the volumes mounted for the user.
void FileBrowser::fillPlaces() {
    const auto addPlace = [this](const QString& name, const QString& path, QStyle::StandardPixmap icon) {
        auto* item = new QListWidgetItem(QApplication::style()->standardIcon(icon), name, lstPlaces);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    };
    const QString home = QDir::homePath();
    addPlace(QStringLiteral("Home"), home, QStyle::SP_DirHomeIcon);
    const std::pair<QString, QStandardPaths::StandardLocation> folders[] = {
        {QStringLiteral("Desktop"), QStandardPaths::DesktopLocation},
        {QStringLiteral("Documents"), QStandardPaths::DocumentsLocation},
        {QStringLiteral("Downloads"), QStandardPaths::DownloadLocation},
    };
    for (const auto& [name, location] : folders) {
        const QString path = QStandardPaths::writableLocation(location);
        if (!path.isEmpty() && path != home && QFileInfo(path).isDir()) addPlace(name, path, QStyle::SP_DirIcon);
    }
    addPlace(QStringLiteral("File System"), QDir::rootPath(), QStyle::SP_DriveHDIcon);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (!volume.isValid() || !volume.isReady()) continue;
        if (!root.startsWith(QStringLiteral("/media/")) && !root.startsWith(QStringLiteral("/mnt/")) &&
            !root.startsWith(QStringLiteral("/run/media/"))) {
            continue;
        }
        const QString label = volume.displayName();
        const QString name = label.isEmpty() || label == root ? QFileInfo(root).fileName() : label;
        addPlace(name, root, QStyle::SP_DriveHDIcon);
    }
}

// The tree starts at the home folder; a folder outside it roots the tree at
// the top of the file system. The model's root path follows: it is the
// part of the tree the model watches and keeps sorted as folders load.
void FileBrowser::setTreeRootFor(const QString& folder) {
    const QString home = QDir::homePath();
    const bool inHome = folder == home || folder.startsWith(home + QLatin1Char('/'));
    const QString root = inHome ? home : QDir::rootPath();
    if (folderModel_->rootPath() != root) folderModel_->setRootPath(root);
    const QModelIndex rootIndex = folderModel_->index(root);
    if (tv1->rootIndex() != rootIndex) tv1->setRootIndex(rootIndex);
}

void FileBrowser::showFolder(const QString& folder) {
    const QString path = absolutePath(folder);
    setTreeRootFor(path);
    // The tree is Qt's model: it can reach only folders whose names are UTF-8.
    const QModelIndex treeIndex = hasEscapedBytes(path) ? QModelIndex() : folderModel_->index(path);
    if (treeIndex.isValid()) {
        tv1->setCurrentIndex(treeIndex);  // the list follows through treeFolderChosen
        tv1->scrollTo(treeIndex);
        treeScrollPending_ = true;
    }
    listFolder(path);
}

void FileBrowser::listFolder(const QString& folder) {
    if (listModel_->folder() != folder) {
        listModel_->setFolder(folder);
        slowReading_->start();
    }
    edtPath->setText(displayPath(folder));
    lblPathError->hide();
}

QString FileBrowser::currentFolder() const {
    return listModel_->folder();
}

void FileBrowser::showFile(const QString& file) {
    const QString path = absolutePath(file);
    showFolder(folderOf(path));
    pendingSelection_ = {path};
    if (!listModel_->loading()) restoreViewState();
}

void FileBrowser::refresh() {
    refreshSelecting(QStringList());
}

void FileBrowser::refreshSelecting(const QStringList& select) {
    pendingSelection_ = select;
    listModel_->reload();
    slowReading_->start();
}

void FileBrowser::setWatching(bool watching) {
    listModel_->setWatching(watching);
    folderModel_->setOption(QFileSystemModel::DontWatchForChanges, !watching);
}

bool FileBrowser::listLoading() const {
    return listModel_->loading();
}

QString FileBrowser::listMessage() const {
    return lblListMessage->isVisible() ? lblListMessage->text() : QString();
}

// Typed paths go where they say; a path that names no folder is kept in the
// bar, selected for correction, with the reason under it.
void FileBrowser::pathEntered() {
    const QString text = edtPath->text().trimmed();
    if (text == displayPath(currentFolder())) {
        refresh();
        return;
    }
    QString typed = QDir::fromNativeSeparators(text);
    if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/"))) typed = QDir::homePath() + typed.mid(1);
    const QString folder = absolutePath(typed);
    if (!typed.isEmpty() && isDirectory(folder)) {
        showFolder(folder);
        lv1->setFocus();
    } else {
        showPathError(text);
    }
}

void FileBrowser::showPathError(const QString& typed) {
    const QString reason = typed.isEmpty() || isRegularFile(absolutePath(typed))
                               ? QString::fromLatin1(messages::PathNotAFolder)
                               : QString::fromLatin1(messages::PathMissing);
    lblPathError->setText(reason.arg(typed));
    lblPathError->show();
    edtPath->selectAll();
}

// Before the rows change: what the list shows, by name, to find again.
void FileBrowser::takeViewState(bool sameFolder) {
    before_ = ViewState();
    before_.sameFolder = sameFolder;
    if (!sameFolder) return;
    before_.selected = selectedPaths();
    before_.current = listModel_->filePath(lv1->currentIndex());
    const QModelIndex top = lv1->indexAt(QPoint(1, 1));
    before_.topEntry = listModel_->filePath(top);
    before_.topRow = top.row();
}

// After the rows changed: the same selection, current entry and scroll
// position by name, or the entries asked for (a batch's outputs, a file to
// show), which win.
void FileBrowser::restoreViewState() {
    slowReading_->stop();
    updateListMessage();
    const bool pending = !pendingSelection_.isEmpty();
    selectPaths(pending ? pendingSelection_ : before_.selected);
    const QList<int> selected = selectedRowsInOrder();
    if (pending && !selected.isEmpty()) pendingSelection_.clear();
    // A file named on the command line may not be listed yet: the request
    // stays for the next reading of this folder.
    QItemSelectionModel* selection = lv1->selectionModel();
    const int currentRow = before_.current.isEmpty() ? -1 : listModel_->rowOf(before_.current);
    const int focusRow = currentRow >= 0 ? currentRow : (selected.isEmpty() ? -1 : selected.first());
    if (focusRow >= 0) selection->setCurrentIndex(listModel_->index(focusRow, 0), QItemSelectionModel::NoUpdate);
    const int topRow = before_.topEntry.isEmpty() ? -1 : listModel_->rowOf(before_.topEntry);
    if (topRow >= 0) {
        lv1->scrollTo(listModel_->index(topRow, 0), QAbstractItemView::PositionAtTop);
    } else if (before_.sameFolder && before_.topRow > 0 && listModel_->rowCount() > 0) {
        // The entry at the top is gone: the same place in the list.
        lv1->scrollTo(listModel_->index(std::min(before_.topRow, listModel_->rowCount() - 1), 0),
                      QAbstractItemView::PositionAtTop);
    } else if (pending && !selected.isEmpty()) {
        lv1->scrollTo(listModel_->index(selected.first(), 0), QAbstractItemView::PositionAtCenter);
    } else {
        lv1->scrollToTop();
    }
    before_ = ViewState();
    // The status bar follows the list also when nothing is selected now.
    if (selected.isEmpty()) emit listSelectionChanged();
}

// One range per run of neighbouring rows: a batch may leave thousands of
// outputs to select, and the selection model is fast with few ranges.
void FileBrowser::selectPaths(const QStringList& paths) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        const int row = listModel_->rowOf(path);
        if (row >= 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QItemSelection selection;
    const int lastColumn = FolderModel::ColumnCount - 1;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end + 1 < rows.size() && rows[end + 1] == rows[end] + 1)
            ++end;
        selection.append(QItemSelectionRange(listModel_->index(rows[i], 0), listModel_->index(rows[end], lastColumn)));
        i = end + 1;
    }
    if (selection.isEmpty() && !lv1->selectionModel()->hasSelection()) return;
    lv1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Over the list: why it is empty when the folder cannot be read, or that a
// big folder is still being read.
void FileBrowser::updateListMessage() {
    QString text;
    if (!listModel_->loading() && !listModel_->errorText().isEmpty()) {
        text =
            QString::fromLatin1(messages::FolderUnreadable).arg(displayPath(currentFolder()), listModel_->errorText());
    } else if (listModel_->loading() && !slowReading_->isActive()) {
        text = QString::fromLatin1(messages::FolderReading);
    }
    lblListMessage->setText(text);
    lblListMessage->setVisible(!text.isEmpty());
    lv1->setAccessibleDescription(text.isEmpty() ? QString::fromLatin1(messages::FilesDescription) : text);
    placeListMessage();
}

void FileBrowser::placeListMessage() {
    const QRect area = lv1->viewport()->rect().adjusted(12, 12, -12, -12);
    lblListMessage->setGeometry(area.left(), area.top(), area.width(), lblListMessage->heightForWidth(area.width()));
}

// The selected rows of the listed folder, in display order. Read from the
// selection's ranges, not row by row: thousands of rows may be listed.
QList<int> FileBrowser::selectedRowsInOrder() const {
    QList<int> rows;
    for (const QItemSelectionRange& range : lv1->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList FileBrowser::listedPaths() const {
    QStringList paths;
    const int rows = listModel_->rowCount();
    paths.reserve(rows);
    for (int row = 0; row < rows; ++row)
        paths << listModel_->filePath(row);
    return paths;
}

QStringList FileBrowser::selectedPaths() const {
    QStringList paths;
    for (const int row : selectedRowsInOrder())
        paths << listModel_->filePath(row);
    return paths;
}

// The model knows which entries are folders: no second look at the disk.
QStringList FileBrowser::selectedFiles() const {
    QStringList files;
    for (const int row : selectedRowsInOrder()) {
        if (!listModel_->isDir(listModel_->index(row, 0))) files << listModel_->filePath(row);
    }
    return files;
}

QString FileBrowser::firstSelectedPath() const {
    int first = -1;
    for (const QItemSelectionRange& range : lv1->selectionModel()->selection()) {
        if (first < 0 || range.top() < first) first = range.top();
    }
    return first < 0 ? QString() : listModel_->filePath(first);
}

void FileBrowser::treeFolderChosen(const QModelIndex& index) {
    if (!index.isValid()) return;
    listFolder(folderModel_->filePath(index));
}

// The tree fills in (and sorts) as its folders load, moving the chosen
// folder down: keep it in view until the user takes the tree in hand.
void FileBrowser::keepTreeFolderInView() {
    if (!treeScrollPending_) return;
    QTimer::singleShot(0, this, [this] {
        if (treeScrollPending_) tv1->scrollTo(tv1->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

bool FileBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lv1->viewport() && event->type() == QEvent::ToolTip) {
        // The whole name of an entry whose name is cut.
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = lv1->indexAt(help->pos());
        if (index.isValid()) {
            QToolTip::showText(help->globalPos(), displayPath(listModel_->fileName(index.siblingAtColumn(0))),
                               lv1->viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    if (watched == lv1->viewport() && event->type() == QEvent::Resize) placeListMessage();
    // Escape in the path bar gives back the folder shown.
    if (watched == edtPath && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !lblPathError->isHidden()) {
        edtPath->setText(displayPath(currentFolder()));
        lblPathError->hide();
        return true;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            if (watched == tv1 || watched == tv1->viewport()) treeScrollPending_ = false;
            break;
        default:
            break;
    }
    return QSplitter::eventFilter(watched, event);
}

void FileBrowser::listItemActivated(const QModelIndex& index) {
    if (listModel_->isDir(index)) {
        showFolder(listModel_->filePath(index));
    } else {
        emit fileActivated(listModel_->filePath(index));
    }
}

void FileBrowser::goToParent() {
    const QString folder = currentFolder();
    if (folder != QStringLiteral("/")) showFolder(folderOf(folder));
}

}  // namespace kelvora::app
