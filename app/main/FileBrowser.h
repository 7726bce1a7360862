#pragma once

#include <QByteArray>
#include <QSplitter>
#include <QStringList>

class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QModelIndex;
class QPoint;
class QTreeView;

namespace kelvora::app {

// The places list, the folder tree, the path bar and the file list of the
// main window, linked: choosing a place, a folder in the tree or typing a
// path shows that folder's entries in the list; opening a folder in the list
// moves the tree there. The list is sorted, in details view, with multiple
// selection of whole rows; long names are cut in the middle, with the whole
// name as a tooltip.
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
    // the entries that are still there, or moves to `select` when given.
    void refresh();
    void refreshSelecting(const QStringList& select);

    // While off, changes on the disk do not update the views (a batch that
    // writes thousands of files re-reads the list once, at its end).
    void setWatching(bool watching);

    // The full paths of every selected entry, in display order.
    QStringList selectedPaths() const;
    // The selected entries that are existing files, in display order: the
    // batch commands' input (folders are skipped).
    QStringList selectedFiles() const;
    // The first selected entry in display order, or the empty text.
    QString firstSelectedPath() const;
    // Every entry of the list, in display order.
    QStringList listedPaths() const;

signals:
    // The selection of the file list changed, by mouse or keyboard.
    void listSelectionChanged();
    // A file (not a folder) of the list was opened (double click, Enter).
    void fileActivated(const QString& path);
    // The right button was pressed over the list, at `globalPos`.
    void listContextMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void treeFolderChosen(const QModelIndex& index);
    void keepTreeFolderInView();
    void listItemActivated(const QModelIndex& index);
    void goToParent();

private:
    friend class TfrmMain;  // TfrmMain keeps tv1 and lv1 as its own names for the two views
    // The window's widgets; tests find them by object name.
    QListWidget* lstPlaces = nullptr;
    QTreeView* tv1 = nullptr;
    QLineEdit* edtPath = nullptr;
    QTreeView* lv1 = nullptr;

    QWidget* buildLeftPane();
    QWidget* buildRightPane();
    void fillPlaces();
    void attachListModel(QFileSystemModel* model);
    void restoreSelection(const QString& folder);
    void setTreeRootFor(const QString& folder);
    void listFolder(const QString& folder);
    QList<int> selectedRowsInOrder() const;

    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* listModel_ = nullptr;
    QStringList pendingSelection_;
    bool treeScrollPending_ = false;
    bool watching_ = true;
};

}  // namespace kelvora::app
