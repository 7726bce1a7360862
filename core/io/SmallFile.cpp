#include "core/io/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvora {

SmallFileRead readSmallFile(const std::filesystem::path& path, std::int64_t maxSize, std::string& content) {
    content.clear();
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
    // is then refused by its type.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return {SmallFile::Missing, 0};
        return {SmallFile::Unreadable, errno};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {SmallFile::Unreadable, errno};
    if (!S_ISREG(info.st_mode)) return {SmallFile::NotRegular, 0};
    if (info.st_size > maxSize) return {SmallFile::TooLarge, 0};
    // The size may change while it is read: never take more than the cap.
    content.resize(static_cast<std::size_t>(maxSize) + 1);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            content.clear();
            return {SmallFile::Unreadable, error};
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > static_cast<std::size_t>(maxSize)) {
        content.clear();
        return {SmallFile::TooLarge, 0};
    }
    content.resize(done);
    return {SmallFile::Read, 0};
}

}  // namespace kelvora
