#include "app/settings/BackupCopy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvora::app {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    // Closes now so that a failing close (a deferred write error) is seen.
    int close() noexcept {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string reason(int error) {
    return std::strerror(error);
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw EBackupError("Backup failed: " + what + ": " + reason(error) + ".");
}

[[noreturn]] void failExists(const std::filesystem::path& target) {
    throw EBackupError("Backup failed: the file \"" + target.string() + "\" already exists.");
}

// Removes the temporary copy on every path that does not move it into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const std::string& path() const noexcept { return path_; }
    void release() noexcept { path_.clear(); }

private:
    std::string path_;
};

void copyContent(int from, int to, const std::filesystem::path& source, const std::filesystem::path& target) {
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read \"" + source.string() + "\"", errno);
        }
        if (got == 0) return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("cannot write \"" + target.string() + "\"", errno);
            }
            done += put;
        }
    }
}

// Moves the finished copy to its name unless that name exists. Some file
// systems (network and FUSE ones) do not offer the no-replace rename; a hard
// link fails on an existing name just the same.
void moveIntoPlace(const std::string& temporary, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return;
        }
        error = errno;
    }
    if (error == EEXIST) failExists(target);
    fail("cannot create \"" + target.string() + "\"", error);
}

void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The copy is complete and named; a folder that cannot be synced only
    // leaves the name to the file system's own schedule.
    if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target) {
    struct stat targetStatus {};
    if (::lstat(target.c_str(), &targetStatus) == 0) failExists(target);

    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail("cannot read \"" + source.string() + "\"", errno);
    struct stat sourceStatus {};
    if (::fstat(in.get(), &sourceStatus) != 0) fail("cannot read \"" + source.string() + "\"", errno);
    if (!S_ISREG(sourceStatus.st_mode)) fail("cannot read \"" + source.string() + "\"", EINVAL);

    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX.part")).string();
    FileDescriptor out(::mkstemps(pattern.data(), 5));
    if (out.get() < 0) fail("cannot write to the folder \"" + folder.string() + "\"", errno);
    TemporaryFile temporary(pattern);

    copyContent(in.get(), out.get(), source, target);
    if (::fchmod(out.get(), sourceStatus.st_mode & 0777) != 0 || ::fsync(out.get()) != 0 || out.close() != 0) {
        fail("cannot write \"" + target.string() + "\"", errno);
    }
    moveIntoPlace(temporary.path(), target);
    temporary.release();
    syncFolder(folder);
}

}  // namespace kelvora::app
