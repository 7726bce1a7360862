#include "core/folder/TreeBuilder.h"

#include "core/folder/Descriptor.h"

#include "core/io/Errors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::folder {
namespace {

namespace fs = std::filesystem;

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t PermissionBits = 0777;

timespec timesOf(const EntryAttributes& attributes) {
    return timespec{static_cast<time_t>(attributes.mtime), static_cast<long>(attributes.mtimeNanoseconds)};
}

// Access time "now", modification time as stored.
void setTimes(int fd, const EntryAttributes& attributes) {
    const timespec times[2] = {{0, UTIME_NOW}, timesOf(attributes)};
    ::futimens(fd, times);
}

[[noreturn]] void refuse(EEntryRefused::Reason reason) {
    throw EEntryRefused(reason);
}

// Removes `name` in `dirFd` and, for a folder, everything below it, never
// following a link. Folders are made writable first: a restore may have
// made them read-only. Best effort: what cannot go stays.
void removeTree(int dirFd, const char* name) noexcept {
    Descriptor folder(::openat(dirFd, name, DirectoryFlags));
    if (folder.get() < 0) {
        ::unlinkat(dirFd, name, 0);
        return;
    }
    ::fchmod(folder.get(), S_IRWXU);
    for (int pass = 0; pass < 3; ++pass) {
        DIR* listing = ::fdopendir(::dup(folder.get()));
        if (!listing) break;
        bool any = false;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            any = true;
            struct stat info {};
            if (::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
                removeTree(folder.get(), entry->d_name);
            } else {
                ::unlinkat(folder.get(), entry->d_name, 0);
            }
        }
        ::closedir(listing);
        if (!any) break;
    }
    folder.reset();
    ::unlinkat(dirFd, name, AT_REMOVEDIR);
}

// Staging folders whose run ended without removing them (a kill, a power
// cut): a live run holds a lock on its own, so a folder whose lock can be
// taken is stale.
void removeStaleStaging(int parentFd) noexcept {
    DIR* listing = ::fdopendir(::dup(parentFd));
    if (!listing) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strncmp(entry->d_name, StagingPrefix, std::strlen(StagingPrefix)) != 0) continue;
        Descriptor folder(::openat(parentFd, entry->d_name, DirectoryFlags));
        if (folder.get() >= 0 && ::flock(folder.get(), LOCK_EX | LOCK_NB) == 0) stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    for (const std::string& name : stale)
        removeTree(parentFd, name.c_str());
}

class PosixTreeFile final : public TreeFile {
public:
    explicit PosixTreeFile(int fd) : fd_(fd) {}

    void writeAt(std::int64_t offset, std::span<const std::uint8_t> data) override {
        while (!data.empty()) {
            const ssize_t n = ::pwrite(fd_.get(), data.data(), data.size(), offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EWriteError(errno);
            }
            data = data.subspan(static_cast<std::size_t>(n));
            offset += n;
        }
    }

    void finish(std::int64_t size, const EntryAttributes& attributes) override {
        struct stat info {};
        if (::fstat(fd_.get(), &info) != 0) throw EWriteError(errno);
        if (info.st_size != size && ::ftruncate(fd_.get(), size) != 0) throw EWriteError(errno);
        if (::fchmod(fd_.get(), attributes.mode & PermissionBits) != 0) throw EWriteError(errno);
        setTimes(fd_.get(), attributes);
        if (::close(fd_.release()) != 0) throw EWriteError(errno);
    }

private:
    Descriptor fd_;
};

}  // namespace

struct TreeBuilder::Impl {
    // A folder on the way from the root to the current folder.
    struct Level {
        Descriptor fd;
        std::string name;
        std::optional<EntryAttributes> attributes;  // set when the restore leaves it
    };

    fs::path parent;
    Descriptor parentFd;
    std::string stagingName;
    fs::path stagingPath;
    std::vector<Level> chain;  // chain[0] is the staging folder itself
    EntryAttributes rootAttributes{0700, 0, 0};
    bool rootAttributesSet = false;
    bool committed = false;

    int current() const { return chain.back().fd.get(); }

    void leave(Level& level) {
        if (level.attributes) {
            ::fchmod(level.fd.get(), level.attributes->mode & PermissionBits);
            setTimes(level.fd.get(), *level.attributes);
        }
    }

    void popTo(std::size_t depth) {
        while (chain.size() > depth) {
            leave(chain.back());
            chain.pop_back();
        }
    }

    // Opens (making it when missing) the folder `name` in the current one.
    void push(const std::string& name) {
        Descriptor fd(::openat(current(), name.c_str(), DirectoryFlags));
        std::optional<EntryAttributes> restoreLater;
        if (fd.get() < 0 && errno == ENOENT) {
            if (::mkdirat(current(), name.c_str(), S_IRWXU) != 0 && errno != EEXIST) throw EWriteError(errno);
            fd.reset(::openat(current(), name.c_str(), DirectoryFlags));
        } else if (fd.get() >= 0) {
            // A folder met again: writable while in it, then as it was.
            struct stat info {};
            if (::fstat(fd.get(), &info) == 0) {
                restoreLater = EntryAttributes{static_cast<std::uint32_t>(info.st_mode & PermissionBits),
                                               info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
                ::fchmod(fd.get(), S_IRWXU);
            }
        }
        if (fd.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR) refuse(EEntryRefused::Reason::LinkInPath);
            if (errno == ENAMETOOLONG) refuse(EEntryRefused::Reason::BadName);
            throw EWriteError(errno);
        }
        chain.push_back(Level{std::move(fd), name, restoreLater});
    }

    // Renames the staging folder to `target` as `existing` says.
    fs::path giveName(const fs::path& target, ExistingName existing) {
        const int folder = parentFd.get();
        const char* staging = stagingName.c_str();
        if (existing == ExistingName::Replace) {
            if (::renameat2(folder, staging, folder, target.filename().c_str(), RENAME_EXCHANGE) == 0) {
                // The old file or folder now has the staging name.
                chain.clear();
                removeTree(folder, staging);
                return target;
            }
            if (errno != ENOENT) throw EWriteError(errno);
        }
        fs::path name = target;
        for (int number = 2;; ++number) {
            if (::renameat2(folder, staging, folder, name.filename().c_str(), RENAME_NOREPLACE) == 0) return name;
            if (errno != EEXIST) throw EWriteError(errno);
            if (existing != ExistingName::KeepBoth) throw ETargetExists(name.string());
            name = numberedFolderName(target, number);
        }
    }

    // A folder restored with no entry of its own (an archive that names only
    // its files) gets the usual mode.
    static EntryAttributes implicitAttributes() {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return EntryAttributes{0755, now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)};
    }
};

fs::path numberedFolderName(const fs::path& path, int number) {
    return fs::path(path.string() + " (" + std::to_string(number) + ")");
}

// Linux holds every name an archive can carry but "/" and NUL, which the
// reader has refused already: nothing is ever renamed here. (The listener is
// taken by value because the Windows builder keeps it.)
// NOLINTNEXTLINE(performance-unnecessary-value-param)
TreeBuilder::TreeBuilder(const fs::path& parent, std::function<void(const std::string&, const std::string&)>)
    : impl_(std::make_unique<Impl>()) {
    impl_->parent = parent;
    impl_->parentFd.reset(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (impl_->parentFd.get() < 0) throw EFCreateError(parent.string(), systemReason(errno));
    removeStaleStaging(impl_->parentFd.get());

    std::string pattern = (parent / (std::string(StagingPrefix) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw EFCreateError(parent.string(), systemReason(errno));
    impl_->stagingPath = pattern;
    impl_->stagingName = impl_->stagingPath.filename().string();
    Descriptor root(::openat(impl_->parentFd.get(), impl_->stagingName.c_str(), DirectoryFlags));
    if (root.get() < 0 || ::flock(root.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        removeTree(impl_->parentFd.get(), impl_->stagingName.c_str());
        throw EFCreateError(impl_->stagingPath.string(), systemReason(error));
    }
    impl_->chain.push_back(Impl::Level{std::move(root), std::string(), std::nullopt});
}

TreeBuilder::~TreeBuilder() {
    if (impl_->committed) return;
    impl_->chain.clear();
    removeTree(impl_->parentFd.get(), impl_->stagingName.c_str());
}

const fs::path& TreeBuilder::stagingPath() const noexcept {
    return impl_->stagingPath;
}

void TreeBuilder::enter(std::span<const std::string> folders, const EntryAttributes* attributes) {
    Impl& t = *impl_;
    std::size_t common = 0;
    while (common < folders.size() && common + 1 < t.chain.size() && t.chain[common + 1].name == folders[common])
        ++common;
    t.popTo(common + 1);
    for (std::size_t i = common; i < folders.size(); ++i) {
        t.push(folders[i]);
        if (!t.chain.back().attributes) t.chain.back().attributes = Impl::implicitAttributes();
    }
    if (!attributes) return;
    if (folders.empty()) {
        setRootAttributes(*attributes);
    } else {
        t.chain.back().attributes = *attributes;
    }
}

std::unique_ptr<TreeFile> TreeBuilder::createFile(const std::string& name) {
    const int fd = ::openat(impl_->current(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST) refuse(EEntryRefused::Reason::AlreadyThere);
        if (errno == ENAMETOOLONG) refuse(EEntryRefused::Reason::BadName);
        throw EWriteError(errno);
    }
    return std::make_unique<PosixTreeFile>(fd);
}

bool TreeBuilder::makeSymlink(const std::string& name, const std::string& target, const EntryAttributes& attributes) {
    if (::symlinkat(target.c_str(), impl_->current(), name.c_str()) != 0) {
        if (errno == EEXIST) refuse(EEntryRefused::Reason::AlreadyThere);
        if (errno == ENAMETOOLONG) refuse(EEntryRefused::Reason::BadName);
        throw EWriteError(errno);
    }
    const timespec times[2] = {{0, UTIME_NOW}, timesOf(attributes)};
    ::utimensat(impl_->current(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

void TreeBuilder::makeHardLink(const std::string& name, std::span<const std::string> target) {
    if (target.empty()) refuse(EEntryRefused::Reason::TargetMissing);
    // The target's folders are walked from the root, never through a link.
    Descriptor folder(::dup(impl_->chain.front().fd.get()));
    for (std::size_t i = 0; i + 1 < target.size(); ++i) {
        Descriptor next(::openat(folder.get(), target[i].c_str(), DirectoryFlags));
        if (next.get() < 0) {
            refuse(errno == ELOOP || errno == ENOTDIR ? EEntryRefused::Reason::LinkInPath
                                                      : EEntryRefused::Reason::TargetMissing);
        }
        folder = std::move(next);
    }
    struct stat info {};
    if (::fstatat(folder.get(), target.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        refuse(EEntryRefused::Reason::TargetMissing);
    }
    if (::linkat(folder.get(), target.back().c_str(), impl_->current(), name.c_str(), 0) != 0) {
        if (errno == EEXIST) refuse(EEntryRefused::Reason::AlreadyThere);
        throw EWriteError(errno);
    }
}

void TreeBuilder::setRootAttributes(const EntryAttributes& attributes) {
    impl_->rootAttributes = attributes;
    impl_->rootAttributesSet = true;
}

fs::path TreeBuilder::commit(const fs::path& target, ExistingName existing) {
    Impl& t = *impl_;
    t.popTo(1);
    // The root stays private (0700) until it has its final name: a run
    // killed before then leaves a staging folder nobody else can enter.
    Descriptor root = std::move(t.chain.front().fd);
    t.chain.clear();
    const EntryAttributes rootAttributes = t.rootAttributesSet ? t.rootAttributes : Impl::implicitAttributes();
    // One sync for the whole tree: the files' data and the folders' entries.
    if (::syncfs(root.get()) != 0) throw EWriteError(errno);
    fs::path name = t.giveName(target, existing);
    t.committed = true;
    if (::fchmod(root.get(), rootAttributes.mode & PermissionBits) != 0) throw EWriteError(errno);
    setTimes(root.get(), rootAttributes);
    ::fsync(root.get());
    ::fsync(t.parentFd.get());
    return name;
}

}  // namespace kelvora::folder
