#pragma once

#include <QByteArray>
#include <QSplitter>
#include <QStringList>

class QFileSystemModel;
class QModelIndex;
class QTreeView;

namespace kelvora::app {

// The folder tree and the file list of the main window, linked: choosing a
// folder in the tree shows its entries in the list, opening a folder in the
// list moves the tree there. The list is sorted, in details view, with
// multiple selection of whole rows.
class FileBrowser : public QSplitter {
    Q_OBJECT

public:
    explicit FileBrowser(QWidget* parent = nullptr);

    // Shows the folder in the tree and its entries in the list.
    void showFolder(const QString& folder);
    QString currentFolder() const;

    // Re-reads the entries of the listed folder; the selection is kept for
    // the entries that are still there.
    void refresh();

    // The full paths of every selected entry, in display order.
    QStringList selectedPaths() const;
    // The selected entries that are existing files, in display order: the
    // batch commands' input (folders are skipped).
    QStringList selectedFiles() const;
    // The first selected entry in display order, or the empty text.
    QString firstSelectedPath() const;
    // Every entry of the list, in display order.
    QStringList listedPaths() const;

    QTreeView* tv1 = nullptr;
    QTreeView* lv1 = nullptr;

signals:
    // The selection of the file list changed, by mouse or keyboard.
    void listSelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void treeFolderChosen(const QModelIndex& index);
    void keepTreeFolderInView();
    void listItemActivated(const QModelIndex& index);
    void goToParent();

private:
    void attachListModel(QFileSystemModel* model);
    void restoreSelection(const QString& folder);
    bool isSelected(int row) const;

    QFileSystemModel* folderModel_ = nullptr;
    QFileSystemModel* listModel_ = nullptr;
    QStringList pendingSelection_;
    bool treeScrollPending_ = false;
};

}  // namespace kelvora::app
