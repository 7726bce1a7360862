#include "core/locked/AtomicOutput.h"

#include "core/io/Errors.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace kelvora::locked {
namespace {

std::string randomSuffix() {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(Letters) - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix)
        c = Letters[pick(generator)];
    return suffix;
}

// ".name.XXXXXX.part": hidden, and plainly ours. The name is shortened so the
// whole stays within the 255 bytes a file name may have.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target) {
    constexpr std::size_t Extra = 1 + 1 + 6 + 5;
    const std::string name = cutUtf8(target.filename().string(), 255 - Extra);
    return target.parent_path() / ("." + name + "." + randomSuffix() + ".part");
}

// The umask, read without changing it: umask() itself would race with other
// threads creating files.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The rename is done either way; this only hurries it to the disk.
    (void)::fsync(fd);
    ::close(fd);
}

// Renames without replacing: renameat2(RENAME_NOREPLACE), else link + unlink.
void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EEXIST) throw ETargetExists(to.string());
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        throw EFCreateError(to.string(), systemReason(error));
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    error = errno;
    if (error == EEXIST) throw ETargetExists(to.string());
    throw EFCreateError(to.string(), systemReason(error));
}

}  // namespace

AtomicOutput::AtomicOutput(std::filesystem::path target) : target_(std::move(target)) {
    // Created here rather than by FileStream so that a failure names the
    // target and the system's reason, and a name clash can be retried.
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary_ = temporaryNameFor(target_);
        fd = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) {
            const int error = errno;
            temporary_.clear();
            throw EFCreateError(target_.string(), systemReason(error));
        }
    }
    ::close(fd);
    try {
        stream_ = std::make_unique<FileStream>(temporary_, FileStream::Mode::ReadWrite);
    } catch (...) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        throw;
    }
}

AtomicOutput::~AtomicOutput() {
    discard();
}

void AtomicOutput::discard() noexcept {
    if (done_ || temporary_.empty()) return;
    done_ = true;
    ::unlink(temporary_.c_str());
    stream_.reset();
}

void AtomicOutput::commit(Replace replace) {
    if (done_) throw EWriteError();
    if (stream_->isOpen()) {
        stream_->sync();
        if (::fchmod(stream_->fd(), 0666 & ~currentUmask()) != 0) throw EWriteError();
        stream_->close();
    }
    if (replace == Replace::Yes) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            throw EFCreateError(target_.string(), systemReason(errno));
    } else {
        renameNoReplace(temporary_, target_);
    }
    done_ = true;
    syncFolder(target_.parent_path());
}

void AtomicOutput::commitAs(const std::filesystem::path& target, Replace replace) {
    target_ = target;
    commit(replace);
}

}  // namespace kelvora::locked
