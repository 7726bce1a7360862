/*
 * Lists one folder for a Qt view while a single reader thread does the disk work and the sorting.
 * Each request from the user-interface thread gets the next generation number and replaces one
 * still waiting; the reader drops its work when it sees a newer number. A finished listing is left
 * under the mutex, and a queued takeListing() swaps it in inside a model reset. The entries on
 * show are shared and const, so the reader can copy them for a re-sort while the view uses them.
 * folder_ is the folder asked for, shownFolder_ the one the rows belong to.
 */
#include "app/main/FolderModel.h"

#include "core/io/Errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QMetaObject>
#include <QMimeDatabase>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>

#include "app/common/AppMessages.h"
#include "app/common/FilePaths.h"

namespace kelvora::app {

namespace {

using Entries = FolderModel::Entries;
using Entry = FolderModel::Entry;

constexpr int ChangeSettleMs = 250;  // a burst of changes on the disk is read once
constexpr int StaleCheckEvery = 256;
constexpr QLatin1StringView DirectoryMime("inode/directory");

QString systemError(int error) {
    return QString::fromLocal8Bit(kelvora::systemText(error));
}

// The MIME type of a file by its name alone (never by its content, which
// would read every file), asked once per kind of name.
class TypeCache {
public:
    void fill(Entry& entry) {
        if (entry.dir) {
            entry.type = ui(messages::FolderType);
            entry.mimeName = DirectoryMime;
            return;
        }
        // Globs such as "*.tar.gz" look at more than the last dot.
        const qsizetype dot = entry.name.indexOf(QLatin1Char('.'), 1);
        // The key is everything from the first dot after the first character, in lower case:
        // "Report.TAR.GZ" gives ".tar.gz" and is looked up as "x.tar.gz". A name without such a
        // dot, like "Makefile", is its own key, since a glob may be the whole name.
        const QString key = dot < 0 ? entry.name : entry.name.mid(dot).toLower();
        auto found = known_.constFind(key);
        if (found == known_.cend()) {
            const QString probe = dot < 0 ? displayPath(entry.name) : QStringLiteral("x") + key;
            const QMimeType type = database_.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
            found = known_.insert(key, {type.comment(), type.name()});
        }
        entry.type = found->first;
        entry.mimeName = found->second;
    }

private:
    QMimeDatabase database_;
    QHash<QString, std::pair<QString, QString>> known_;
};

bool editableName(const QString& name) {
    return !hasEscapedBytes(name) && displayPath(name) == name;
}

// Reads the entries of `folder`; nullopt when `stale` says a newer request
// has come meanwhile. `error` gets the reason the folder cannot be read.
std::optional<Entries> readFolder(const QString& folder, const std::function<bool()>& stale, QString& error) {
    const std::string bytes = bytesOfPath(folder);
    DIR* dir = ::opendir(bytes.c_str());
    if (dir == nullptr) {
        error = systemError(errno);
        return Entries();
    }
    // The descriptor belongs to `dir` and is closed by closedir. Names are looked up relative to
    // it, so no full path is built per entry, and the lookups stay in the opened folder even if it
    // is renamed meanwhile.
    const int dirFd = ::dirfd(dir);
    Entries entries;
    TypeCache types;
    int sinceCheck = 0;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        if (++sinceCheck == StaleCheckEvery) {
            sinceCheck = 0;
            if (stale()) {
                ::closedir(dir);
                return std::nullopt;
            }
        }
        if (item->d_name[0] == '.') continue;  // hidden, and "." and ".."
        struct stat info {};
        // A link is shown as what it points to; a dangling one as itself.
        if (::fstatat(dirFd, item->d_name, &info, 0) != 0 &&
            ::fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;  // gone since it was read
        }
        Entry entry;
        entry.name = pathFromBytes(item->d_name);
        entry.editable = editableName(entry.name);
        entry.dir = S_ISDIR(info.st_mode);
        entry.size = static_cast<qint64>(info.st_size);
        entry.modifiedMs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        types.fill(entry);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

// Folders first for the name and size columns; names in natural order with
// case ignored (as file managers sort), the name's bytes last so that the
// order is total. Descending reverses the whole list.
void sortEntries(Entries& entries, int column, Qt::SortOrder order) {
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // One key per entry, made once, because building a key costs more than comparing two. Keys are
    // found by the entries' original positions, so the sort moves row numbers and leaves both
    // vectors in place until the end.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(entries.size());
    for (const Entry& entry : entries)
        keys.push_back(collator.sortKey(displayPath(entry.name)));
    const auto byName = [&](std::size_t a, std::size_t b) {
        // Numeric mode puts "file2" before "file10". "a.txt" and "A.txt" compare equal without
        // case, so the stored names decide; std::sort is not stable and could otherwise order such
        // a pair differently from one reading to the next.
        const int compared = keys[a].compare(keys[b]);
        if (compared != 0) return compared < 0;
        return entries[a].name < entries[b].name;
    };
    const bool foldersFirst = column == FolderModel::NameColumn || column == FolderModel::SizeColumn;
    std::vector<std::size_t> rows(entries.size());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        const Entry& left = entries[a];
        const Entry& right = entries[b];
        if (foldersFirst && left.dir != right.dir) return left.dir;
        switch (column) {
            case FolderModel::SizeColumn:
                if (left.size != right.size) return left.size < right.size;
                break;
            case FolderModel::TypeColumn:
                if (left.type != right.type) return left.type < right.type;
                break;
            case FolderModel::DateColumn:
                if (left.modifiedMs != right.modifiedMs) return left.modifiedMs < right.modifiedMs;
                break;
            default:
                break;
        }
        return byName(a, b);
    });
    if (order == Qt::DescendingOrder) std::reverse(rows.begin(), rows.end());
    Entries sorted;
    sorted.reserve(entries.size());
    for (const std::size_t row : rows)
        sorted.push_back(std::move(entries[row]));
    entries = std::move(sorted);
}

// Renames without ever replacing: where the file system cannot promise
// that (RENAME_NOREPLACE unsupported), a name that exists is refused first.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors are taken to mean that the flag is not supported here. Any other,
    // EEXIST among them, is the answer to the rename itself and goes back to the caller, who gets
    // 0 or an errno value.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractItemModel(parent) {
    watcher_ = new QFileSystemWatcher(this);
    changeDelay_ = new QTimer(this);
    changeDelay_->setSingleShot(true);
    changeDelay_->setInterval(ChangeSettleMs);
    // Each change starts the single-shot timer afresh, so the folder is read 250 ms after the last
    // one: changes at 0, 100 and 200 ms cause one reading at 450 ms.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, changeDelay_, qOverload<>(&QTimer::start));
    connect(changeDelay_, &QTimer::timeout, this, [this] {
        if (watching_) reload();
    });
    reader_ = std::thread([this] { readerLoop(); });
}

// The flag is set under the mutex so that the reader cannot miss it between testing its condition
// and going to sleep. The join must come before the members are destroyed, since the reader uses
// them until it returns.
FolderModel::~FolderModel() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        latest_.fetch_add(1);  // a reading under way gives up
    }
    wake_.notify_all();
    reader_.join();
}

void FolderModel::setFolder(const QString& folder) {
    folder_ = folder;
    request(nullptr);
    watchFolder();
}

void FolderModel::reload() {
    request(nullptr);
}

void FolderModel::sort(int column, Qt::SortOrder order) {
    if (column == sortColumn_ && order == order_ && !entries_->empty()) return;
    sortColumn_ = column;
    order_ = order;
    if (folder_.isEmpty()) return;
    // What is shown is sorted again; a reading under way is asked again in
    // the new order.
    request(!loading_ && shownFolder_ == folder_ ? entries_ : nullptr);
}

void FolderModel::request(std::shared_ptr<const Entries> reuse) {
    loading_ = true;
    {
        std::lock_guard lock(mutex_);
        // Number and request change together under the mutex. With latest_ at 4 the request gets 5
        // and latest_ becomes 5, which makes job 4 stale at once. Assigning pending_ overwrites a
        // request the reader has not picked up, so a burst leaves only the newest to do.
        pending_ = Request{latest_.fetch_add(1) + 1, folder_, sortColumn_, order_, std::move(reuse)};
    }
    wake_.notify_all();
}

void FolderModel::readerLoop() {
    for (;;) {
        Request job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        const auto stale = [this, generation = job.generation] { return latest_.load() != generation; };
        Listing listing{job.generation, job.folder, nullptr, QString()};
        // A re-sort works on a copy, because the rows on show are still in use. A folder that
        // cannot be opened comes back as an empty list with an error text, not as nullopt, so the
        // outcome still reaches the view.
        std::optional<Entries> entries =
            job.reuse ? std::optional<Entries>(*job.reuse) : readFolder(job.folder, stale, listing.error);
        if (!entries || stale()) continue;
        sortEntries(*entries, job.sortColumn, job.order);
        // Sorting is not interrupted, so a request that came during it is noticed here.
        if (stale()) continue;
        listing.entries = std::make_shared<const Entries>(std::move(*entries));
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(listing);
        }
        // Carries nothing: the listing waits under the mutex.
        QMetaObject::invokeMethod(this, "takeListing", Qt::QueuedConnection);
    }
}

// Runs from the event queue of the user-interface thread. When two listings finish before its
// turn, the second has replaced the first in result_: the first call takes it and the second finds
// nothing.
void FolderModel::takeListing() {
    std::optional<Listing> listing;
    {
        std::lock_guard lock(mutex_);
        listing.swap(result_);
    }
    // A stale listing leaves loading_ true, because the request that outdated it will bring its
    // own.
    if (!listing || listing->generation != latest_.load()) return;  // a newer one is on its way
    const bool sameFolder = listing->folder == shownFolder_;
    // Sent while the old rows are still there, so a listener can note what it needs from them
    // before the reset makes their indexes invalid.
    emit aboutToApplyListing(sameFolder);
    beginResetModel();
    entries_ = std::move(listing->entries);
    shownFolder_ = std::move(listing->folder);
    error_ = std::move(listing->error);
    rowOfName_.reset();
    endResetModel();
    loading_ = false;
    emit listingApplied();
}

// Turning this on again does not read the folder; changes made while it was off show after the
// next reading.
void FolderModel::setWatching(bool watching) {
    watching_ = watching;
    watchFolder();
}

void FolderModel::watchFolder() {
    if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
    // A change already noticed belongs to the watch just removed and must not trigger a reading.
    changeDelay_->stop();
    // Qt's watcher takes only names it can spell; a folder named in other
    // bytes is re-read on Refresh.
    if (!watching_ || folder_.isEmpty() || hasEscapedBytes(folder_)) return;
    watcher_->addPath(folder_);
}

QString FolderModel::filePath(int row) const {
    if (row < 0 || row >= rowCount()) return QString();
    // Joined with shownFolder_, not folder_: while another folder is being read, the rows still
    // name files of the old one.
    return joinPath(shownFolder_, (*entries_)[static_cast<std::size_t>(row)].name);
}

QString FolderModel::fileName(const QModelIndex& index) const {
    if (!index.isValid()) return QString();
    return (*entries_)[static_cast<std::size_t>(index.row())].name;
}

bool FolderModel::isDir(const QModelIndex& index) const {
    return index.isValid() && (*entries_)[static_cast<std::size_t>(index.row())].dir;
}

// Rebuilding the path from its last part and comparing rejects one that lies in another folder.
// The name index is built on the first such lookup after the rows change; later calls need one
// hash lookup instead of a walk through the rows.
int FolderModel::rowOf(const QString& path) const {
    if (joinPath(shownFolder_, fileNameOf(path)) != path) return -1;
    if (!rowOfName_) {
        rowOfName_.emplace();
        rowOfName_->reserve(static_cast<qsizetype>(entries_->size()));
        for (std::size_t row = 0; row < entries_->size(); ++row)
            rowOfName_->insert((*entries_)[row].name, static_cast<int>(row));
    }
    return rowOfName_->value(fileNameOf(path), -1);
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount) return {};
    return createIndex(row, column);
}

QModelIndex FolderModel::parent(const QModelIndex&) const {
    return {};
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_->size());
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Entry& entry = (*entries_)[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case NameColumn:
                    return displayPath(entry.name);
                case SizeColumn:
                    return entry.dir ? QString() : QLocale().formattedDataSize(entry.size);
                case TypeColumn:
                    return entry.type;
                case DateColumn:
                    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(entry.modifiedMs), QLocale::ShortFormat);
                default:
                    return {};
            }
        case Qt::EditRole:
            return column == NameColumn ? entry.name : QVariant();
        case Qt::ToolTipRole:
            return column == NameColumn ? displayPath(entry.name) : QVariant();
        case Qt::DecorationRole:
            return column == NameColumn ? iconFor(entry) : QVariant();
        case Qt::TextAlignmentRole:
            if (column == SizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        default:
            return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case NameColumn:
            return ui(messages::NameHeader);
        case SizeColumn:
            return ui(messages::SizeHeader);
        case TypeColumn:
            return ui(messages::TypeHeader);
        case DateColumn:
            return ui(messages::DateHeader);
        default:
            return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn && (*entries_)[static_cast<std::size_t>(index.row())].editable)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool FolderModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() != NameColumn) return false;
    const QString oldName = fileName(index);
    const QString newName = value.toString();
    if (newName == oldName) return true;
    // A slash would point into another folder, and a zero character would cut the name short for
    // the system calls, which take C strings.
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName.contains(QChar(u'\0')) ||
        newName == QStringLiteral(".") || newName == QStringLiteral("..")) {
        emit renameFailed(ui(messages::RenameInvalid).arg(displayPath(newName)));
        return false;
    }
    const int error = renameNoReplace(bytesOfPath(filePath(index)), bytesOfPath(joinPath(shownFolder_, newName)));
    if (error != 0) {
        emit renameFailed(ui(messages::RenameFailed)
                              .arg(displayPath(oldName), displayPath(newName),
                                   error == EEXIST ? ui(messages::RenameTaken) : systemError(error)));
        return false;
    }
    // The new name shows at once; the reading that follows sorts it in.
    auto renamed = std::make_shared<Entries>(*entries_);
    (*renamed)[static_cast<std::size_t>(index.row())].name = newName;
    (*renamed)[static_cast<std::size_t>(index.row())].editable = editableName(newName);
    // The entries are copied, not edited in place: a reader busy with a re-sort may hold the same
    // vector. The row stays where it is, so no model reset is needed and the index remains good
    // for dataChanged.
    entries_ = std::move(renamed);
    rowOfName_.reset();
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    // This also makes a reading begun before the rename stale, so the old name cannot come back
    // with it.
    reload();
    return true;
}

// Icons are kept per MIME type, so 5000 files of one type ask the theme once. For a file the
// theme's own icon comes first, then its generic one, then the style's standard icon, as a theme
// may lack either.
QIcon FolderModel::iconFor(const Entry& entry) const {
    const QString& key = entry.mimeName;
    auto found = icons_.constFind(key);
    if (found != icons_.cend()) return *found;
    QIcon icon;
    if (entry.dir) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    } else {
        const QMimeType type = QMimeDatabase().mimeTypeForName(key);
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
    icons_.insert(key, icon);
    return icon;
}

}  // namespace kelvora::app
