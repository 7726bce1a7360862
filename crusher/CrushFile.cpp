#include "crusher/CrushFile.h"

#include "core/io/Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>
#include <string>

namespace kelvora::crusher {
namespace {

using Buffer = std::array<std::uint8_t, CrushBlockSize>;

std::string crushReason(int error) {
    if (error == EWOULDBLOCK) return "The file is in use by another program.";
    return systemReason(error);
}

// The Linux form of clearing a read-only attribute. A failure is left for
// the open to report.
void grantOwnerWrite(const std::filesystem::path& path, const struct stat& info) {
    if ((info.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

// Opens the regular file itself, never what a link points to, held with an
// exclusive lock like every file Kelvora works on. O_NONBLOCK keeps a FIFO
// from hanging the open; it is refused right after.
int openForCrushing(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(path.string(), crushReason(errno));
    int error = 0;
    struct stat info {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        ::close(fd);
        if (error == EINVAL) throw EFOpenError(path.string(), "Not a regular file.");
        throw EFOpenError(path.string(), crushReason(error));
    }
    return fd;
}

// Refuses, before anything is overwritten, a file whose name could not be
// removed afterwards: overwriting it would destroy its content and keep its
// name. The kernel's own rules: write and search permission on the folder,
// and in a sticky folder (/tmp) ownership of the file or the folder.
void checkRemovable(const std::filesystem::path& path, const struct stat& file) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    int error = 0;
    struct stat dir {};
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 || ::stat(folder.c_str(), &dir) != 0) {
        error = errno;
    } else if ((dir.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && file.st_uid != ::geteuid() &&
               dir.st_uid != ::geteuid()) {
        error = EPERM;
    }
    if (error != 0) {
        throw ECrushRefused("Cannot delete file \"" + path.string() + "\". " + crushReason(error) +
                            " Its folder does not let it be removed, so it was not overwritten either.");
    }
}

void checkOtherLinks(const std::filesystem::path& path, const struct stat& file, OtherLinks otherLinks) {
    if (otherLinks == OtherLinks::Crush || file.st_nlink <= 1) return;
    throw ECrushRefused("\"" + path.string() + "\" has " + std::to_string(file.st_nlink - 1) +
                        " other name(s) (hard links) sharing its content, which crushing would destroy too. "
                        "It was left as it was.");
}

void removeOrRaise(const std::filesystem::path& path) {
    // A file already gone is what was asked for.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw EStreamError("Cannot delete file \"" + path.string() + "\". " + crushReason(errno));
}

void fillBuffer(Buffer& buffer, std::mt19937_64& random) {
    for (std::size_t i = 0; i < buffer.size(); i += 8) {
        std::uint64_t word = random();
        for (std::size_t j = 0; j < 8; ++j, word >>= 8)
            buffer[i + j] = static_cast<std::uint8_t>(word);
    }
}

void writeBlock(int fd, const std::uint8_t* data, std::size_t length, std::int64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw EWriteError();
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += n;
    }
}

// One overwrite of the whole file; false when the user cancelled in it.
class Overwriter {
public:
    Overwriter(int fd, ProgressState& progress, const std::function<void()>& afterBlock)
        : fd_(fd), progress_(progress), afterBlock_(afterBlock) {}

    bool runPasses() {
        for (int pass = 0; pass < CrushPasses; ++pass) {
            if (!runPass()) return false;
        }
        return true;
    }

private:
    bool runPass() {
        fillBuffer(buffer_, random_);
        struct stat info {};
        if (::fstat(fd_, &info) != 0) throw EWriteError();
        const std::int64_t size = info.st_size;
        // Three times a file past 715,827,882 bytes no longer fits the 32-bit
        // counters; the scale keeps the bar running from 0 to 100 %.
        const ProgressScale scale(CrushPasses * size);
        progress_.BytesTotal.store(scale(CrushPasses * size));

        for (std::int64_t offset = 0; offset < size;) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - offset, CrushBlockSize));
            writeBlock(fd_, buffer_.data(), n, offset);
            offset += static_cast<std::int64_t>(n);
            bytesDone_ += static_cast<std::int64_t>(n);
            progress_.BytesDone.store(scale(bytesDone_));
            if (afterBlock_) afterBlock_();
            if (progress_.cancelRequested()) {
                progress_.State.store(ProgressState::Idle);
                return false;
            }
        }
        if (::fsync(fd_) != 0) throw EWriteError();
        return true;
    }

    int fd_;
    ProgressState& progress_;
    const std::function<void()>& afterBlock_;
    Buffer buffer_{};
    // Seeded afresh for every file, so no two runs write the same bytes. The
    // bytes only need to be spread over 0..255, not to be unpredictable.
    std::mt19937_64 random_{std::random_device{}()};
    std::int64_t bytesDone_ = 0;
};

}  // namespace

std::size_t otherLinkCount(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 1) return 0;
    return static_cast<std::size_t>(info.st_nlink - 1);
}

void CrushFile(const std::filesystem::path& path, ProgressState& progress, const std::function<void()>& afterBlock,
               OtherLinks otherLinks) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw EFOpenError(path.string(), crushReason(errno));
    if (S_ISLNK(info.st_mode)) {
        removeOrRaise(path);
        return;
    }
    if (S_ISREG(info.st_mode)) {
        checkRemovable(path, info);
        checkOtherLinks(path, info, otherLinks);
        grantOwnerWrite(path, info);
    }

    const int fd = openForCrushing(path);
    std::exception_ptr failure;
    try {
        Overwriter(fd, progress, afterBlock).runPasses();
    } catch (...) {
        failure = std::current_exception();
    }
    ::close(fd);
    if (failure) {
        // The error in hand is the one to report; the file goes either way.
        ::unlink(path.c_str());
        std::rethrow_exception(failure);
    }
    removeOrRaise(path);
}

}  // namespace kelvora::crusher
