#include "app/main/FileBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvora::app {

namespace {

// The desktop theme's file icons, and the style's plain folder and file
// icons where there is no theme (a bare X server, a minimal desktop), so
// that folders and files are told apart at a glance everywhere.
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

QFileSystemModel* makeListModel(QObject* parent) {
    auto* model = new QFileSystemModel(parent);
    model->setIconProvider(iconProvider());
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    model->setReadOnly(false);  // names are editable in place (F2)
    return model;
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
    lstPlaces->setTextElideMode(Qt::ElideMiddle);
    lstPlaces->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(lstPlaces, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); });

    folderModel_ = new QFileSystemModel(this);
    folderModel_->setIconProvider(iconProvider());
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QDir::homePath());

    tv1 = new QTreeView(pane);
    tv1->setObjectName(QStringLiteral("tv1"));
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
    edtPath->setPlaceholderText(QStringLiteral("Folder"));
    edtPath->setToolTip(QStringLiteral("The folder shown; type a path and press Enter to go there"));
    connect(edtPath, &QLineEdit::returnPressed, this, [this] {
        const QString typed = QDir::cleanPath(QDir::fromNativeSeparators(edtPath->text().trimmed()));
        const QString folder = typed.startsWith(QLatin1Char('~')) ? QDir::homePath() + typed.mid(1) : typed;
        if (QFileInfo(folder).isDir()) {
            showFolder(folder);
        } else {
            edtPath->setText(currentFolder());  // nothing to show there
        }
    });

    lv1 = new QTreeView(pane);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setRootIsDecorated(false);
    lv1->setItemsExpandable(false);
    lv1->setUniformRowHeights(true);
    lv1->setSortingEnabled(true);
    lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lv1->setTextElideMode(Qt::ElideMiddle);
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { emit listContextMenu(lv1->viewport()->mapToGlobal(pos)); });
    attachListModel(makeListModel(this));
    lv1->sortByColumn(0, Qt::AscendingOrder);
    // The name takes the spare width; size, kind and date keep theirs.
    QHeaderView* header = lv1->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, column == 3 ? 140 : 90);
    }
    lv1->viewport()->installEventFilter(this);
    connect(lv1, &QTreeView::activated, this, &FileBrowser::listItemActivated);

    auto* up = new QAction(this);
    up->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    up->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QAction::triggered, this, &FileBrowser::goToParent);
    lv1->addAction(up);

    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edtPath);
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

void FileBrowser::attachListModel(QFileSystemModel* model) {
    listModel_ = model;
    QItemSelectionModel* oldSelection = lv1->selectionModel();
    lv1->setModel(model);
    delete oldSelection;
    connect(lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileBrowser::listSelectionChanged);
    connect(model, &QFileSystemModel::directoryLoaded, this, &FileBrowser::restoreSelection);
    model->setOption(QFileSystemModel::DontWatchForChanges, !watching_);
}

// The tree starts at the home folder; a folder outside it roots the tree at
// the top of the file system.
void FileBrowser::setTreeRootFor(const QString& folder) {
    const QString home = QDir::homePath();
    const bool inHome = folder == home || folder.startsWith(home + QLatin1Char('/'));
    const QString root = inHome ? home : QDir::rootPath();
    const QModelIndex rootIndex = folderModel_->index(root);
    if (tv1->rootIndex() != rootIndex) tv1->setRootIndex(rootIndex);
}

void FileBrowser::showFolder(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    setTreeRootFor(path);
    const QModelIndex treeIndex = folderModel_->index(path);
    if (treeIndex.isValid()) {
        tv1->setCurrentIndex(treeIndex);  // the list follows through treeFolderChosen
        tv1->scrollTo(treeIndex);
        treeScrollPending_ = true;
    }
    listFolder(path);
}

void FileBrowser::listFolder(const QString& folder) {
    if (currentFolder() != folder) lv1->setRootIndex(listModel_->setRootPath(folder));
    if (edtPath->text() != folder) edtPath->setText(folder);
}

QString FileBrowser::currentFolder() const {
    return listModel_->rootPath();
}

void FileBrowser::showFile(const QString& file) {
    const QFileInfo info(file);
    showFolder(info.absolutePath());
    pendingSelection_ = {info.absoluteFilePath()};
    restoreSelection(currentFolder());
}

void FileBrowser::refresh() {
    refreshSelecting(selectedPaths());
}

void FileBrowser::refreshSelecting(const QStringList& select) {
    const QString folder = currentFolder();
    pendingSelection_ = select;
    const QByteArray header = lv1->header()->saveState();
    QFileSystemModel* old = listModel_;
    attachListModel(makeListModel(this));
    lv1->header()->restoreState(header);
    lv1->setRootIndex(listModel_->setRootPath(folder));
    old->deleteLater();
    emit listSelectionChanged();
}

void FileBrowser::setWatching(bool watching) {
    watching_ = watching;
    listModel_->setOption(QFileSystemModel::DontWatchForChanges, !watching);
    folderModel_->setOption(QFileSystemModel::DontWatchForChanges, !watching);
}

void FileBrowser::restoreSelection(const QString& folder) {
    if (pendingSelection_.isEmpty() || folder != currentFolder()) return;
    QItemSelection selection;
    QModelIndex first;
    for (const QString& path : std::as_const(pendingSelection_)) {
        const QModelIndex index = listModel_->index(path);
        if (!index.isValid() || index.parent() != lv1->rootIndex()) continue;
        selection.select(index, index);
        if (!first.isValid()) first = index;
    }
    // A file named on the command line may not be listed yet: keep waiting
    // for the folder to load.
    if (selection.isEmpty()) return;
    pendingSelection_.clear();
    lv1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lv1->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    lv1->scrollTo(first);
}

// The selected rows of the listed folder, in display order. Read from the
// selection's ranges, not row by row: thousands of rows may be listed.
QList<int> FileBrowser::selectedRowsInOrder() const {
    QList<int> rows;
    const QModelIndex root = lv1->rootIndex();
    for (const QItemSelectionRange& range : lv1->selectionModel()->selection()) {
        if (range.parent() != root) continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QStringList FileBrowser::listedPaths() const {
    QStringList paths;
    const QModelIndex root = lv1->rootIndex();
    for (int row = 0; row < listModel_->rowCount(root); ++row)
        paths << listModel_->filePath(listModel_->index(row, 0, root));
    return paths;
}

QStringList FileBrowser::selectedPaths() const {
    QStringList paths;
    const QModelIndex root = lv1->rootIndex();
    for (const int row : selectedRowsInOrder())
        paths << listModel_->filePath(listModel_->index(row, 0, root));
    return paths;
}

// The model knows which entries are folders: no second look at the disk.
QStringList FileBrowser::selectedFiles() const {
    QStringList files;
    const QModelIndex root = lv1->rootIndex();
    for (const int row : selectedRowsInOrder()) {
        const QModelIndex index = listModel_->index(row, 0, root);
        if (!listModel_->isDir(index)) files << listModel_->filePath(index);
    }
    return files;
}

QString FileBrowser::firstSelectedPath() const {
    const QModelIndex root = lv1->rootIndex();
    int first = -1;
    for (const QItemSelectionRange& range : lv1->selectionModel()->selection()) {
        if (range.parent() == root && (first < 0 || range.top() < first)) first = range.top();
    }
    return first < 0 ? QString() : listModel_->filePath(listModel_->index(first, 0, root));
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
            QToolTip::showText(help->globalPos(), listModel_->fileName(index.siblingAtColumn(0)), lv1->viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            treeScrollPending_ = false;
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
    QDir folder(currentFolder());
    if (folder.cdUp()) showFolder(folder.absolutePath());
}

}  // namespace kelvora::app
