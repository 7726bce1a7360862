#include "core/io/FileOutput.h"

#include "core/io/Errors.h"
#include "core/io/FileOutputParts.h"
#include "core/io/SmallFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace kelvora {
namespace {

using fileoutput::folderOf;

// Six letters for a stand-in's name. The kernel's random bytes are enough
// here (the name only has to differ from its neighbours, and O_EXCL catches a
// clash); a counter keeps names apart should getrandom fail.
std::string randomSuffix() {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> fallback{0};
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const unsigned seed = fallback.fetch_add(1) * 2654435761U ^ static_cast<unsigned>(::getpid());
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
    }
    std::string suffix(sizeof bytes, ' ');
    for (std::size_t i = 0; i < sizeof bytes; ++i)
        suffix[i] = Letters[bytes[i] % (sizeof(Letters) - 1)];
    return suffix;
}

// Cuts a name to at most `limit` bytes without splitting a UTF-8 character.
std::string cutName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) return name;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// ".name.XXXXXX.part": hidden, plainly ours, and within the 255 bytes a file
// name may have.
std::filesystem::path standInName(const std::filesystem::path& target) {
    constexpr std::size_t Extra = 1 + 1 + 6 + 5;
    const std::string name = cutName(target.filename().string(), 255 - Extra);
    return folderOf(target) / ("." + name + "." + randomSuffix() + ".part");
}

// An unnamed file in `folder`, or -1 with errno set. EISDIR and EOPNOTSUPP
// say that the file system cannot make one; anything else is a real failure.
int openUnnamed(const std::filesystem::path& folder, mode_t permissions) {
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
}

bool lacksUnnamedFiles(int error) {
    return error == EISDIR || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// Whether `name` is a stand-in's: ".NAME.XXXXXX.part", XXXXXX six letters
// or digits (standInName).
bool isStandInName(std::string_view name) {
    constexpr std::string_view Suffix = ".part";
    constexpr std::size_t Tail = 1 + 6 + Suffix.size();
    if (name.size() < 1 + 1 + Tail || name.front() != '.' || !name.ends_with(Suffix)) return false;
    const std::string_view random = name.substr(name.size() - Tail, 7);
    if (random.front() != '.') return false;
    for (char c : random.substr(1)) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

// How long a stand-in must be left alone after its last change before it
// can be taken for stale: its writer creates it and takes its lock in two
// calls, and a scan must never fall between them.
constexpr std::int64_t StaleAfterNanoseconds = 1'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Removes the stand-ins that a killed Kelvora left in `folder`: ours (the
// same owner), no longer changing, and locked by nobody (every living
// writer holds its stand-in's lock until it commits or discards it).
void removeStaleStandIns(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isStandInName(entry->d_name)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        const bool stale = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                           nanoseconds(now) - nanoseconds(info.st_ctim) > StaleAfterNanoseconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // Removed while the lock is held, so that no writer can take it meanwhile.
        if (stale) ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Each folder is scanned once per process: a batch of thousands of files
// in one folder must not read that folder thousands of times.
void removeStaleStandInsOnce(const std::filesystem::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> scanned;
    {
        std::lock_guard lock(mutex);
        if (!scanned.insert(folder.string()).second) return;
    }
    removeStaleStandIns(folder);
}

// The process's umask, without changing it (umask(2) can only be read by
// setting it, which would race with other threads creating files).
mode_t currentUmask() {
    std::string status;
    if (readSmallFile("/proc/self/status", 64 * 1024, status).status == SmallFile::Read) {
        const std::size_t at = status.find("\nUmask:");
        if (at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8)) & 0777;
    }
    return 022;
}

// A named, exclusive new file; retried on the rare clash of random names.
// Private (0600) whatever its final mode, and locked from the start, so
// that a later Kelvora knows it is still being written. The caller sets the
// final mode when it commits.
int openStandIn(const std::filesystem::path& target, std::filesystem::path& name) {
    for (int attempt = 0;; ++attempt) {
        name = standInName(target);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it
            return fd;
        }
        if (errno != EEXIST || attempt >= 16) {
            name.clear();
            return fd;
        }
    }
}

// Gives an unnamed file a name. AT_EMPTY_PATH needs a capability that root
// has; /proc/self/fd works for everyone where /proc is mounted. Returns 0 or
// the errno of the last try.
int linkUnnamed(int fd, const std::filesystem::path& name) {
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

// renameat2(RENAME_NOREPLACE), else link + unlink. Returns 0 or an errno.
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// Copies the whole of an unnamed file into a named stand-in, for the rare
// system where an unnamed file cannot be linked (no /proc, no capability).
std::filesystem::path copyToStandIn(int fd, const std::filesystem::path& target) {
    std::filesystem::path name;
    const int out = openStandIn(target, name);
    if (out < 0) throw EFCreateError(target.string(), errno);
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    loff_t from = 0;
    loff_t to = 0;
    while (ok && from < info.st_size) {
        const ssize_t n = ::copy_file_range(fd, &from, out, &to, static_cast<std::size_t>(info.st_size - from), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
    }
    // fsync is kept even when the caller groups syncs: this path is rare.
    // The copy was private while it was written; it takes the file's mode last.
    if (ok) ok = ::fsync(out) == 0 && ::fchmod(out, info.st_mode & 07777) == 0;
    const int error = errno;
    ::close(out);
    if (!ok) {
        ::unlink(name.c_str());
        throw EWriteError(error);
    }
    return name;
}

}  // namespace

void FileOutput::openTemporary() {
    int fd = openUnnamed(folderOf(target_), options_.permissions);
    if (fd < 0 && lacksUnnamedFiles(errno)) {
        removeStaleStandInsOnce(folderOf(target_));
        fd = openStandIn(target_, temporary_);
    }
    if (fd < 0) throw EFCreateError(target_.string(), errno);
    if (!options_.applyUmask && temporary_.empty() && ::fchmod(fd, options_.permissions) != 0) {
        const int error = errno;
        ::close(fd);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        throw EFCreateError(target_.string(), error);
    }
    stream_ = FileStream::adopt(fd, temporary_.empty() ? target_ : temporary_, options_.bufferSize);
}

void FileOutput::discard() noexcept {
    if (done_) return;
    done_ = true;
    stream_.reset();  // an unnamed file goes with its last descriptor
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileOutput::linkInto(const std::filesystem::path& target, Replace replace) {
    // A stand-in made in place of an unnamed file is private until it has
    // its name (a kill before then must leave nothing others can read).
    const bool privateStandIn = !temporary_.empty();
    if (temporary_.empty()) {
        const int error = linkUnnamed(stream_->fd(), target);
        if (error == 0) return;
        if (error == EEXIST && replace == Replace::No) throw ETargetExists(target.string());
        // Replacing, or no way to link: give it a hidden name first, then rename.
        if (error == EEXIST || error == ENOENT || error == EPERM || error == EACCES) {
            std::filesystem::path name = standInName(target);
            // Locked before it has a name, as every stand-in is while it lives.
            (void)::flock(stream_->fd(), LOCK_EX | LOCK_NB);
            if (error != EEXIST || linkUnnamed(stream_->fd(), name) != 0) {
                name = copyToStandIn(stream_->fd(), target);
            }
            temporary_ = name;
        } else {
            throw EFCreateError(target.string(), error);
        }
    }
    if (replace == Replace::Yes) {
        if (::rename(temporary_.c_str(), target.c_str()) != 0) throw EFCreateError(target.string(), errno);
    } else {
        const int error = renameNoReplace(temporary_, target);
        if (error == EEXIST) throw ETargetExists(target.string());
        if (error != 0) throw EFCreateError(target.string(), error);
    }
    temporary_.clear();
    // Under its name now, it takes the mode it is meant to have; should
    // that fail, the complete file stays private rather than lost.
    if (privateStandIn) (void)::fchmod(stream_->fd(), finalMode());
}

mode_t FileOutput::finalMode() const {
    return options_.applyUmask ? options_.permissions & ~currentUmask() : options_.permissions;
}

std::unique_ptr<FileStream> scratchFile(const std::filesystem::path& folder, std::size_t bufferSize) {
    const std::filesystem::path where = folder.empty() ? std::filesystem::path(".") : folder;
    int fd = openUnnamed(where, 0600);
    if (fd < 0 && lacksUnnamedFiles(errno)) {
        std::filesystem::path name;
        fd = openStandIn(where / "kelvora", name);
        // Nameless from here on; only a kill in between could leave it.
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) throw EFCreateError(where.string(), errno);
    return FileStream::adopt(fd, where, bufferSize);
}

std::filesystem::path followLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    // 40 is the kernel's own limit on links followed in one lookup.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) throw EFCreateError(path.string(), error.value());
        current = link.is_absolute() ? link : folderOf(current) / link;
    }
    throw EFCreateError(path.string(), ELOOP);
}

std::optional<mode_t> permissionsOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mode & 07777;
}

void syncFolder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The name is in place either way; this only hurries it to the disk.
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace kelvora
