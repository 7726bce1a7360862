#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace kelvora::app {

// The entries of one folder for the file list: name, size, type and date,
// folders first, sorted by the chosen column (names in natural order, case
// ignored). Built for folders of tens of thousands of entries: the folder is
// read, typed and sorted on the model's own reader thread, and the rows are
// swapped in at once on the user-interface thread, so the window never waits
// for the disk. Names are bytes (see FilePaths.h): a name that is not UTF-8
// is listed, shown with U+FFFD, and its path still names the file.
//
// Hidden entries (names starting with ".") are not listed. Names of UTF-8
// entries can be edited in place; the file is renamed, never over another.
class FolderModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };

    explicit FolderModel(QObject* parent = nullptr);
    ~FolderModel() override;

    // Starts reading `folder`; the rows change once it has been read.
    void setFolder(const QString& folder);
    // Reads the same folder again.
    void reload();
    // The folder shown (or being read), as given to setFolder.
    QString folder() const { return folder_; }
    // True from setFolder or reload until the rows show the result.
    bool loading() const { return loading_; }
    // Why the folder shown could not be read, or the empty text.
    QString errorText() const { return error_; }

    QString filePath(int row) const;
    QString filePath(const QModelIndex& index) const { return filePath(index.row()); }
    QString fileName(const QModelIndex& index) const;
    bool isDir(const QModelIndex& index) const;
    // The row of an entry of the folder shown, or -1.
    int rowOf(const QString& path) const;

    // While off, changes on the disk are not followed.
    void setWatching(bool watching);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Sorting happens on the reader thread too: the rows change once it is done.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    struct Entry {
        QString name;      // bytes escaped as in FilePaths.h
        QString type;      // shared by every entry of the same kind
        QString mimeName;  // for the icon
        qint64 size = 0;
        qint64 modifiedMs = 0;
        bool dir = false;
        bool editable = false;  // a UTF-8 name, on one line: it can be edited in place
    };
    using Entries = std::vector<Entry>;

signals:
    // The rows are about to change to a new reading; `sameFolder` tells a
    // refresh from a change of folder.
    void aboutToApplyListing(bool sameFolder);
    // The rows show the folder as just read (or, on errorText(), nothing).
    void listingApplied();
    // An edit in place could not rename the file.
    void renameFailed(const QString& message);

private:
    struct Request {
        quint64 generation = 0;
        QString folder;
        int sortColumn = NameColumn;
        Qt::SortOrder order = Qt::AscendingOrder;
        std::shared_ptr<const Entries> reuse;  // sort these instead of reading the folder
    };
    struct Listing {
        quint64 generation = 0;
        QString folder;
        std::shared_ptr<const Entries> entries;
        QString error;
    };

    Q_INVOKABLE void takeListing();
    void request(std::shared_ptr<const Entries> reuse);
    void readerLoop();
    void watchFolder();
    QIcon iconFor(const Entry& entry) const;

    std::shared_ptr<const Entries> entries_ = std::make_shared<const Entries>();
    QString folder_;
    QString shownFolder_;  // the folder the rows belong to
    QString error_;
    bool loading_ = false;
    bool watching_ = true;
    int sortColumn_ = NameColumn;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    mutable std::optional<QHash<QString, int>> rowOfName_;
    mutable QHash<QString, QIcon> icons_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* changeDelay_ = nullptr;

    // The reader thread's side. Requests and results pass under the mutex,
    // never inside a Qt call across threads, so the thread checker sees every
    // handover; the queued takeListing() call only wakes this side up.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    std::optional<Listing> result_;
    std::atomic<quint64> latest_{0};
    bool stopping_ = false;
    std::thread reader_;
};

}  // namespace kelvora::app
