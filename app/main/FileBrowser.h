#pragma once

#include <QByteArray>
#include <QSplitter>
#include <QStringList>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QModelIndex;
class QPoint;
class QTimer;
class QTreeView;

namespace kelvora::app {

class FolderModel;

// The places list, the folder tree, the path bar and the file list of the
// main window, linked: choosing a place, a folder in the tree or typing a
// path shows that folder's entries in the list; opening a folder in the list
// moves the tree there. The list is sorted, in details view, with multiple
// selection of whole rows; long names are cut in the middle, with the whole
// name as a tooltip. Paths are held as FilePaths.h says, so that names that
// are not UTF-8 are listed and reach the commands unchanged.
class FileBrowser : public QSplitter {
    Q_OBJECT

public:
    explicit FileBrowser(QWidget* parent = nullptr);

    // Shows the folder in the tree and its entries in the list.
    void showFolder(const QString& folder);
    QString currentFolder() const;
    // Shows the folder of `file` with the file selected (once it is listed).
    void showFile(const QString& file);

    // Re-reads the entries of the listed folder; the selection is kept for
    // the entries that are still there, or moves to `select` when given,
    // and the list keeps its scroll position.
    void refresh();
    void refreshSelecting(const QStringList& select);

    // While off, changes on the disk do not update the views (a batch that
    // writes thousands of files re-reads the list once, at its end).
    void setWatching(bool watching);

    // True while the list is being read (the previous entries show meanwhile).
    bool listLoading() const;
    // The text over the list when it cannot show the folder, or empty.
    QString listMessage() const;

    // The full paths of every selected entry, in display order.
    QStringList selectedPaths() const;
    // The selected entries that are not folders, in display order: the
    // batch commands' input (folders are skipped).
    QStringList selectedFiles() const;
    // The first selected entry in display order, or the empty text.
    QString firstSelectedPath() const;
    // Every entry of the list, in display order.
    QStringList listedPaths() const;

signals:
    // The selection of the file list changed, by mouse or keyboard, or the
    // list now shows another folder.
    void listSelectionChanged();
    // A file (not a folder) of the list was opened (double click, Enter).
    void fileActivated(const QString& path);
    // The right button (or the menu key) was pressed over the list, at `globalPos`.
    void listContextMenu(const QPoint& globalPos);
    // A file could not be renamed in place.
    void renameFailed(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void treeFolderChosen(const QModelIndex& index);
    void keepTreeFolderInView();
    void listItemActivated(const QModelIndex& index);
    void goToParent();
    void pathEntered();

private:
    friend class TfrmMain;  // TfrmMain keeps tv1 and lv1 as its own names for the two views
    // The window's widgets; tests find them by object name.
    QListWidget* lstPlaces = nullptr;
    QTreeView* tv1 = nullptr;
    QLineEdit* edtPath = nullptr;
    QLabel* lblPathError = nullptr;
    QTreeView* lv1 = nullptr;
    QLabel* lblListMessage = nullptr;

    QWidget* buildLeftPane();
    QWidget* buildRightPane();
    void fillPlaces();
    void setTreeRootFor(const QString& folder);
    void listFolder(const QString& folder);
    void showPathError(const QString& typed);
    void takeViewState(bool sameFolder);
    void restoreViewState();
    void selectPaths(const QStringList& paths);
    void updateListMessage();
    void placeListMessage();
    QList<int> selectedRowsInOrder() const;

    QFileSystemModel* folderModel_ = nullptr;
    FolderModel* listModel_ = nullptr;
    QTimer* slowReading_ = nullptr;
    // What the list showed before it was read again.
    struct ViewState {
        bool sameFolder = false;
        QStringList selected;
        QString current;
        QString topEntry;
        int topRow = -1;
    } before_;
    QStringList pendingSelection_;
    bool treeScrollPending_ = false;
};

}  // namespace kelvora::app
