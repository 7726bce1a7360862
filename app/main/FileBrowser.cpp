#include "app/main/FileBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace kelvora::app {

namespace {

// The desktop theme's file icons, and the style's plain folder and file
// icons where there is no theme (a bare X server, a minimal desktop), so
// that folders and files are told apart at a glance everywhere.
class FallbackIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override {
        const QIcon themed = QFileIconProvider::icon(type);
        if (!themed.isNull()) return themed;
        return QApplication::style()->standardIcon(type == File ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    }
    QIcon icon(const QFileInfo& info) const override {
        const QIcon themed = QFileIconProvider::icon(info);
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
    setChildrenCollapsible(false);

    folderModel_ = new QFileSystemModel(this);
    folderModel_->setIconProvider(iconProvider());
    folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folderModel_->setRootPath(QString());

    tv1 = new QTreeView(this);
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
    connect(tv1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { treeFolderChosen(current); });
    connect(folderModel_, &QFileSystemModel::directoryLoaded, this, &FileBrowser::keepTreeFolderInView);
    connect(folderModel_, &QFileSystemModel::layoutChanged, this, &FileBrowser::keepTreeFolderInView);
    connect(folderModel_, &QFileSystemModel::rowsInserted, this, &FileBrowser::keepTreeFolderInView);
    tv1->viewport()->installEventFilter(this);
    tv1->installEventFilter(this);

    lv1 = new QTreeView(this);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setRootIsDecorated(false);
    lv1->setItemsExpandable(false);
    lv1->setUniformRowHeights(true);
    lv1->setSortingEnabled(true);
    lv1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lv1->setContextMenuPolicy(Qt::NoContextMenu);
    attachListModel(makeListModel(this));
    lv1->sortByColumn(0, Qt::AscendingOrder);
    lv1->header()->resizeSection(0, 260);
    connect(lv1, &QTreeView::activated, this, &FileBrowser::listItemActivated);

    auto* up = new QAction(this);
    up->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    up->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QAction::triggered, this, &FileBrowser::goToParent);
    lv1->addAction(up);

    addWidget(tv1);
    addWidget(lv1);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    setSizes({169, 625});
}

void FileBrowser::attachListModel(QFileSystemModel* model) {
    listModel_ = model;
    QItemSelectionModel* oldSelection = lv1->selectionModel();
    lv1->setModel(model);
    delete oldSelection;
    connect(lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileBrowser::listSelectionChanged);
    connect(model, &QFileSystemModel::directoryLoaded, this, &FileBrowser::restoreSelection);
}

void FileBrowser::showFolder(const QString& folder) {
    const QString path = QDir(folder).absolutePath();
    const QModelIndex treeIndex = folderModel_->index(path);
    if (treeIndex.isValid()) {
        tv1->setCurrentIndex(treeIndex);  // the list follows through treeFolderChosen
        tv1->scrollTo(treeIndex);
        treeScrollPending_ = true;
    }
    if (currentFolder() != path) lv1->setRootIndex(listModel_->setRootPath(path));
}

QString FileBrowser::currentFolder() const {
    return listModel_->rootPath();
}

void FileBrowser::refresh() {
    const QString folder = currentFolder();
    pendingSelection_ = selectedPaths();
    const QByteArray header = lv1->header()->saveState();
    QFileSystemModel* old = listModel_;
    attachListModel(makeListModel(this));
    lv1->header()->restoreState(header);
    lv1->setRootIndex(listModel_->setRootPath(folder));
    old->deleteLater();
    emit listSelectionChanged();
}

void FileBrowser::restoreSelection(const QString& folder) {
    if (pendingSelection_.isEmpty() || folder != currentFolder()) return;
    QItemSelection selection;
    for (const QString& path : std::as_const(pendingSelection_)) {
        const QModelIndex index = listModel_->index(path);
        if (index.isValid()) selection.select(index, index);
    }
    pendingSelection_.clear();
    lv1->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool FileBrowser::isSelected(int row) const {
    return lv1->selectionModel()->isRowSelected(row, lv1->rootIndex());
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
    for (int row = 0; row < listModel_->rowCount(root); ++row) {
        if (isSelected(row)) paths << listModel_->filePath(listModel_->index(row, 0, root));
    }
    return paths;
}

QStringList FileBrowser::selectedFiles() const {
    QStringList files;
    for (const QString& path : selectedPaths()) {
        if (QFileInfo(path).isFile()) files << path;
    }
    return files;
}

QString FileBrowser::firstSelectedPath() const {
    const QStringList paths = selectedPaths();
    return paths.isEmpty() ? QString() : paths.first();
}

void FileBrowser::treeFolderChosen(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QString path = folderModel_->filePath(index);
    if (path != currentFolder()) lv1->setRootIndex(listModel_->setRootPath(path));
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
    if (listModel_->isDir(index)) showFolder(listModel_->filePath(index));
}

void FileBrowser::goToParent() {
    QDir folder(currentFolder());
    if (folder.cdUp()) showFolder(folder.absolutePath());
}

}  // namespace kelvora::app
