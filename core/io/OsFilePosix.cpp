#include "core/io/OsFile.h"

#include "core/io/Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace kelvora::osfile {
namespace {

int openFlags(FileStream::Mode mode) {
    switch (mode) {
        case FileStream::Mode::Read:
            return O_RDONLY;
        case FileStream::Mode::ReadWrite:
            return O_RDWR;
        case FileStream::Mode::Create:
            return O_RDWR | O_CREAT;
        case FileStream::Mode::CreateExclusive:
            return O_RDWR | O_CREAT | O_EXCL;
    }
    return O_RDONLY;
}

bool creates(FileStream::Mode mode) {
    return mode == FileStream::Mode::Create || mode == FileStream::Mode::CreateExclusive;
}

[[noreturn]] void raiseOpenFailure(const std::filesystem::path& path, FileStream::Mode mode, PathFailure failure,
                                   const std::string& reason) {
    if (creates(mode)) throw EFCreateError(path.string(), failure, reason);
    throw EFOpenError(path.string(), failure, reason);
}

[[noreturn]] void raiseOpenFailure(const std::filesystem::path& path, FileStream::Mode mode, int error) {
    if (error != EWOULDBLOCK) raiseOpenFailure(path, mode, pathFailureOf(error), systemReason(error));
    if (!creates(mode)) throw EFileInUse(path.string());
    raiseOpenFailure(path, mode, PathFailure::InUse, FileInUseReason);
}

}  // namespace

Opened open(const std::filesystem::path& path, FileStream::Mode mode, FileStream::Share share, mode_t permissions) {
    // Create empties an existing file only once we hold its lock, so that a
    // file another Kelvora is working on is never cut under it.
    // O_NONBLOCK: opening a FIFO would otherwise wait for its other end
    // forever; it is refused below and dropped again for everything else.
    const int fd = ::open(path.c_str(), openFlags(mode) | O_CLOEXEC | O_NONBLOCK, permissions);
    if (fd < 0) raiseOpenFailure(path, mode, errno);
    auto fail = [&](int error) {
        ::close(fd);
        raiseOpenFailure(path, mode, error);
    };
    if (share == FileStream::Share::Exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) fail(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail(errno);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ::close(fd);
        // No size and no end to read a trailer from; reading could wait forever.
        raiseOpenFailure(path, mode, PathFailure::NotAFile, std::string(NotAFileReason));
    }
    // O_NONBLOCK means nothing to a regular file; only a device needs it off
    // (two calls saved per file count in batches of thousands).
    if (!S_ISREG(info.st_mode)) (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    Opened opened{fd, info.st_size, static_cast<std::uint32_t>(info.st_mode & 07777)};
    if (mode == FileStream::Mode::Create && opened.size != 0) {
        if (::ftruncate(fd, 0) != 0) fail(errno);
        opened.size = 0;
    }
    return opened;
}

std::int64_t size(int fd) noexcept {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_size : 0;
}

std::int64_t readAt(int fd, void* data, std::size_t length, std::int64_t offset) noexcept {
    for (;;) {
        const ssize_t n = ::pread(fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::int64_t writeAt(int fd, const void* data, std::size_t length, std::int64_t offset) noexcept {
    for (;;) {
        const ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool truncate(int fd, std::int64_t size) noexcept {
    return ::ftruncate(fd, size) == 0;
}

bool sync(int fd) noexcept {
    return ::fsync(fd) == 0;
}

void close(int fd) noexcept {
    ::close(fd);
}

bool isFolder(const std::filesystem::path& path) noexcept {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) noexcept {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace kelvora::osfile
