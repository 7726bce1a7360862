#include "core/folder/FolderArchive.h"

#include "core/folder/Descriptor.h"
#include "core/folder/FolderErrors.h"
#include "core/folder/PaxFormat.h"
#include "core/io/Errors.h"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelvora::folder {
namespace {

namespace fs = std::filesystem;

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t ReadBytes = 1 << 20;
// More data pieces than this and a file is stored whole, holes as zeros:
// the map would cost more than it saves.
constexpr std::size_t MaxSparsePieces = 4096;

[[noreturn]] void cannotRead(const std::string& path, int error) {
    throw EFolderRead("Cannot read \"" + path + "\". " + systemReason(error));
}

// One item met by the walk: the folder it is in (a descriptor), its name
// there, its path below the folder being locked ("" for the folder itself),
// and what lstat says of it.
struct Item {
    int folderFd;
    const char* name;
    const std::string& relative;
    const struct stat& info;
};

// Visits the folder and everything below it, parents before children, each
// folder's entries in the order the file system lists them. Links are not
// followed; folders are read through descriptors opened without following
// one, so a folder swapped for a link meanwhile is refused, not followed.
class Walk {
public:
    using Visit = std::function<void(const Item&)>;

    Walk(fs::path top, Visit visit) : top_(std::move(top)), visit_(std::move(visit)) {}

    void run() {
        // The folder named by the user may itself be reached through a link.
        const int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) cannotRead(top_.string(), errno);
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            cannotRead(top_.string(), error);
        }
        const std::string relative;
        visit_(Item{AT_FDCWD, top_.c_str(), relative, info});
        list(fd, relative);
    }

private:
    // Takes over fd.
    void list(int fd, const std::string& relative) {
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            const int error = errno;
            ::close(fd);
            cannotRead((top_ / relative).string(), error);
        }
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, ::closedir);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (!entry) {
                if (errno != 0) cannotRead((top_ / relative).string(), errno);
                break;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::string child = relative.empty() ? entry->d_name : relative + "/" + entry->d_name;
            struct stat info {};
            if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                cannotRead((top_ / child).string(), errno);
            }
            visit_(Item{::dirfd(listing), entry->d_name, child, info});
            if (!S_ISDIR(info.st_mode)) continue;
            const int childFd = ::openat(::dirfd(listing), entry->d_name, DirectoryFlags);
            if (childFd < 0) cannotRead((top_ / child).string(), errno);
            list(childFd, child);
        }
    }

    fs::path top_;
    Visit visit_;
};

// The archive's bytes go straight to a Stream: libarchive's blocking is
// off, so each header and data piece is handed over as it is made. A
// failure of the stream is kept and raised again once libarchive has
// returned (an exception must not pass through its C frames).
struct Output {
    Stream& stream;
    std::exception_ptr failure;

    static la_ssize_t write(archive* writer, void* self, const void* data, size_t length) {
        auto& output = *static_cast<Output*>(self);
        try {
            output.stream.writeExact(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), length));
            return static_cast<la_ssize_t>(length);
        } catch (...) {
            output.failure = std::current_exception();
            archive_set_error(writer, EIO, "the archive's reader failed");
            return ARCHIVE_FATAL;
        }
    }
};

// The data pieces of a file with holes, by SEEK_DATA and SEEK_HOLE; empty
// when the file has none, or too many to be worth a map.
std::vector<std::pair<std::int64_t, std::int64_t>> dataPieces(int fd, const struct stat& info) {
    std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    // A file that takes as many blocks as its size needs has no holes.
    if (info.st_size == 0 || info.st_blocks * 512 >= info.st_size) return pieces;
    std::int64_t at = 0;
    while (at < info.st_size) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) break;  // ENXIO: only a hole to the end
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) hole = info.st_size;
        hole = std::min<off_t>(hole, info.st_size);
        pieces.emplace_back(data, hole - data);
        if (pieces.size() > MaxSparsePieces) return {};
        at = hole;
    }
    // The whole file is data after all: store it as usual.
    if (pieces.size() == 1 && pieces[0].first == 0 && pieces[0].second == info.st_size) return {};
    return pieces;
}

class ArchiveWriter {
public:
    ArchiveWriter(const fs::path& folder, Stream& out, ProgressState& progress, const NoteSink& notes)
        : folder_(folder),
          root_(folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string()),
          progress_(progress),
          notes_(notes),
          output_{out, nullptr},
          writer_(archive_write_new(), archive_write_free),
          entry_(archive_entry_new(), archive_entry_free),
          buffer_(ReadBytes) {
        if (!writer_ || !entry_) throw EFolderRead("Cannot archive \"" + folder.string() + "\": out of memory");
        archive* writer = writer_.get();
        check(archive_write_set_format_pax(writer), folder.string());
        check(archive_write_set_bytes_per_block(writer, 0), folder.string());
        check(archive_write_open2(writer, &output_, nullptr, &Output::write, nullptr, nullptr), folder.string());
    }

    void add(const Item& item) {
        if (progress_.cancelRequested()) throw EAESExitError();
        const std::string shown = item.relative.empty() ? folder_.string() : (folder_ / item.relative).string();
        const mode_t type = item.info.st_mode & S_IFMT;
        switch (type) {
            case S_IFDIR:
                return addHeader(item, AE_IFDIR, 0, shown);
            case S_IFLNK:
                return addLink(item, shown);
            case S_IFREG:
                return addFile(item, shown);
            case S_IFIFO:
                return note(shown, messages::SkippedFifo);
            case S_IFSOCK:
                return note(shown, messages::SkippedSocket);
            default:
                return note(shown, messages::SkippedDevice);
        }
    }

    void close() { check(archive_write_close(writer_.get()), folder_.string()); }

private:
    // libarchive reports its failures on the archive; a header it could only
    // write with a raw name (ARCHIVE_WARN) is still written whole.
    void check(la_ssize_t result, const std::string& what) {
        if (result >= ARCHIVE_WARN) return;
        if (output_.failure) std::rethrow_exception(std::exchange(output_.failure, nullptr));
        const char* why = archive_error_string(writer_.get());
        throw EFolderRead("Cannot archive \"" + what + "\": " + (why ? why : "libarchive failed"));
    }

    void note(const std::string& path, std::string_view why) {
        if (notes_) notes_(messages::note(path, why));
    }

    std::string archivePath(const Item& item, bool folder) const {
        std::string path = item.relative.empty() ? root_ : root_ + "/" + item.relative;
        if (folder) path += '/';
        return path;
    }

    void prepare(const Item& item, unsigned type, std::int64_t size) {
        archive_entry* entry = entry_.get();
        archive_entry_clear(entry);
        archive_entry_copy_pathname(entry, archivePath(item, type == AE_IFDIR).c_str());
        archive_entry_set_filetype(entry, type);
        archive_entry_set_perm(entry, item.info.st_mode & 07777);
        archive_entry_set_uid(entry, item.info.st_uid);
        archive_entry_set_gid(entry, item.info.st_gid);
        archive_entry_set_mtime(entry, item.info.st_mtim.tv_sec, item.info.st_mtim.tv_nsec);
        archive_entry_set_size(entry, size);
    }

    void addHeader(const Item& item, unsigned type, std::int64_t size, const std::string& shown) {
        prepare(item, type, size);
        check(archive_write_header(writer_.get(), entry_.get()), shown);
    }

    void addLink(const Item& item, const std::string& shown) {
        std::string target(static_cast<std::size_t>(std::max<off_t>(item.info.st_size, 0)) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlinkat(item.folderFd, item.name, target.data(), target.size());
            if (n < 0) cannotRead(shown, errno);
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        prepare(item, AE_IFLNK, 0);
        archive_entry_copy_symlink(entry_.get(), target.c_str());
        check(archive_write_header(writer_.get(), entry_.get()), shown);
    }

    void addFile(const Item& item, const std::string& shown) {
        const int fd = ::openat(item.folderFd, item.name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) cannotRead(shown, errno);
        const Descriptor closer(fd);
        // The size of the walk's count is the one the header gives; a file
        // that changes meanwhile is cut or padded to it, and said so.
        const std::int64_t size = item.info.st_size;
        const auto pieces = dataPieces(fd, item.info);
        prepare(item, AE_IFREG, size);
        for (const auto& [offset, length] : pieces)
            archive_entry_sparse_add_entry(entry_.get(), offset, length);
        check(archive_write_header(writer_.get(), entry_.get()), shown);
        if (item.info.st_nlink > 1) note(shown, messages::HardLinkCopied);

        const bool unchanged = pieces.empty() ? copyRange(fd, 0, size, true, shown)
                                              : copyPieces(fd, pieces, size, shown) && sizeIs(fd, size);
        if (!unchanged) note(shown, messages::ChangedWhileLocked);
        check(archive_write_finish_entry(writer_.get()), shown);
        progress_.TreeFilesDone.fetch_add(1);
    }

    static bool sizeIs(int fd, std::int64_t size) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && info.st_size == size;
    }

    // Holes are handed over as zeros: the sparse entry skips them.
    bool copyPieces(int fd, const std::vector<std::pair<std::int64_t, std::int64_t>>& pieces, std::int64_t size,
                    const std::string& shown) {
        std::int64_t at = 0;
        bool complete = true;
        for (const auto& [offset, length] : pieces) {
            feedZeros(offset - at);
            complete = copyRange(fd, offset, length, false, shown) && complete;
            at = offset + length;
        }
        feedZeros(size - at);
        return complete;
    }

    void feedZeros(std::int64_t count) {
        static const std::vector<std::uint8_t> zeros(ReadBytes, 0);
        while (count > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, ReadBytes));
            check(archive_write_data(writer_.get(), zeros.data(), n), folder_.string());
            count -= static_cast<std::int64_t>(n);
            progress_.TreeBytesDone.fetch_add(static_cast<std::int64_t>(n));
        }
    }

    // Hands `length` bytes from `offset` on to the archive. False when the
    // file ended before them (libarchive pads the entry with zeros) or, for
    // a range that should end the file (`toEnd`), when the file goes on
    // past it: the last read of such a range asks for one byte more, which
    // tells a file that grew without another call.
    bool copyRange(int fd, std::int64_t offset, std::int64_t length, bool toEnd, const std::string& shown) {
        constexpr auto Whole = static_cast<std::int64_t>(ReadBytes);
        for (;;) {
            const bool probe = toEnd && length < Whole;
            const auto want = static_cast<std::size_t>(probe ? length + 1 : std::min(length, Whole));
            if (want == 0) return true;
            const ssize_t n = ::pread(fd, buffer_.data(), want, offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                cannotRead(shown, errno);
            }
            if (n == 0) return length == 0;
            const std::int64_t taken = std::min<std::int64_t>(n, length);
            check(archive_write_data(writer_.get(), buffer_.data(), static_cast<std::size_t>(taken)), shown);
            offset += taken;
            length -= taken;
            progress_.TreeBytesDone.fetch_add(taken);
            if (progress_.cancelRequested()) throw EAESExitError();
            if (probe && length == 0) return n == taken;
        }
    }

    fs::path folder_;
    std::string root_;
    ProgressState& progress_;
    const NoteSink& notes_;
    Output output_;
    std::unique_ptr<archive, int (*)(archive*)> writer_;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry_;
    std::vector<std::uint8_t> buffer_;
};

// libarchive takes names in the thread's locale: UTF-8 names are written as
// pax "path" records in UTF-8, and a name that is not UTF-8 as raw bytes
// (hdrcharset=BINARY), whatever the process's locale.
class Utf8Locale {
public:
    Utf8Locale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (locale_) previous_ = ::uselocale(locale_);
    }
    ~Utf8Locale() {
        if (!locale_) return;
        ::uselocale(previous_);
        ::freelocale(locale_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = LC_GLOBAL_LOCALE;
};

}  // namespace

FolderTotals countFolder(const fs::path& folder) {
    FolderTotals totals;
    Walk(folder, [&](const Item& item) {
        if (!S_ISREG(item.info.st_mode)) return;
        ++totals.files;
        totals.bytes += item.info.st_size;
    }).run();
    return totals;
}

namespace {

void writeEntries(const fs::path& folder, Stream& out, ProgressState& progress, const NoteSink& notes) {
    const Utf8Locale utf8;
    ArchiveWriter writer(folder, out, progress, notes);
    Walk(folder, [&](const Item& item) { writer.add(item); }).run();
    writer.close();
}

}  // namespace

void writeFolderArchive(const fs::path& folder, Stream& out, const FolderTotals& totals, ProgressState& progress,
                        const NoteSink& notes) {
    out.writeExact(markerHeader(totals.files, totals.bytes));
    writeEntries(folder, out, progress, notes);
}

std::string archiveName(const fs::path& folder) {
    std::string name =
        folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
    constexpr std::size_t Room = 255 - 4;
    if (name.size() > Room) {
        std::size_t end = Room;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name + ".tar";
}

FolderArchiveSource::FolderArchiveSource(const fs::path& folder, ProgressState& progress, NoteSink notes)
    : pipe_(UnknownSize, PipeChunkBytes, CountingChunks) {
    progress.TreeFilesTotal.store(0);
    progress.TreeBytesTotal.store(0);
    progress.TreeFilesDone.store(0);
    progress.TreeBytesDone.store(0);
    // The entries are written while the folder is counted for the marker
    // that goes before them: the pipe holds more chunks meanwhile, as its
    // reader waits for the marker, and its usual few once it is known.
    pipe_.startProducer(
        [folder, &progress, notes = std::move(notes)](Stream& out) { writeEntries(folder, out, progress, notes); });
    totals_ = countFolder(folder);
    marker_ = markerHeader(totals_.files, totals_.bytes);
    progress.TreeFilesTotal.store(totals_.files);
    progress.TreeBytesTotal.store(totals_.bytes);
    pipe_.limitChunks(ReadingChunks);
}

std::size_t FolderArchiveSource::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    if (markerRead_ < marker_.size()) {
        done = std::min(buffer.size(), marker_.size() - markerRead_);
        std::memcpy(buffer.data(), marker_.data() + markerRead_, done);
        markerRead_ += done;
    }
    if (done == buffer.size()) return done;
    return done + pipe_.read(buffer.subspan(done));
}

std::int64_t FolderArchiveSource::position() {
    return static_cast<std::int64_t>(markerRead_) + pipe_.position();
}

void FolderArchiveSource::seek(std::int64_t position) {
    if (position != this->position()) throw EReadError();
}

void FolderArchiveSource::finish() {
    pipe_.finish();
}

std::size_t FolderArchiveSource::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void FolderArchiveSource::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora::folder
