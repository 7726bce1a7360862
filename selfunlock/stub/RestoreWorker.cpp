#include "selfunlock/stub/RestoreWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/CarriedFile.h"
#include "selfunlock/stub/StreamWindow.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;
using crypto::ProgressState;

// A failure whose message is already worded for the user.
class RestoreError : public Exception {
public:
    using Exception::Exception;
};

std::uint32_t randomNumber() {
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
    // Without the system call (very old kernels) a name only has to be new,
    // not secret: O_EXCL below guarantees that.
    static std::uint32_t counter = static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    return counter += static_cast<std::uint32_t>(std::time(nullptr)) | 1u;
}

// A new file beside the restored one, ".name.XXXXXXXX.part" (hidden, and
// plainly ours), readable only by its owner, removed when the object goes
// unless commit() renamed it into place.
class TempFile {
public:
    explicit TempFile(const fs::path& output) {
        // The whole name stays within the 255 bytes a file name may have.
        const std::string name = locked::cutUtf8(output.filename().string(), 255 - 15);
        for (int attempt = 0;; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08X.part", randomNumber());
            path_ = output.parent_path() / ("." + name + suffix);
            const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                break;
            }
            const int error = errno;
            if (error != EEXIST || attempt >= 100) throw EFCreateError(path_.string(), std::strerror(error));
        }
        try {
            stream_ = std::make_unique<FileStream>(path_, FileStream::Mode::ReadWrite);
        } catch (...) {
            ::unlink(path_.c_str());
            throw;
        }
    }
    ~TempFile() {
        if (!stream_) return;
        stream_.reset();
        ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    FileStream& stream() { return *stream_; }

    // Gives the file its final permissions, makes it durable and renames it
    // over `target` (a file of that name is replaced, as the dialogue says).
    void commit(const fs::path& target, mode_t mode) {
        if (::fchmod(stream_->fd(), mode) != 0) throw EWriteError();
        stream_->sync();
        stream_->close();
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            const int error = errno;
            throw RestoreError("cannot write \"" + target.string() + "\": " + std::strerror(error));
        }
        stream_.reset();
    }

private:
    fs::path path_;
    std::unique_ptr<FileStream> stream_;
};

// Writes the plain bytes of the body (decrypted when the trailer says so) to dest.
void extractBody(Stream& program, const CarriedFile& carried, Stream& dest, const std::string& password,
                 ProgressState& progress) {
    StreamWindow body(program, carried.bodyOffset, carried.trailer.BodySize);
    if (!carried.encrypted()) {
        // Progress and Cancel as in the cipher stage, so that Ctrl-C also
        // stops a large unencrypted restore.
        strong::copyWithProgress(body, dest, body.size(), progress);
        return;
    }
    // An encrypted body starts with its 8-byte plain count.
    if (carried.trailer.BodySize < 8)
        throw RestoreError("the carried file is damaged (its encrypted body is too short)");
    crypto::DecryptBodyAES(body, dest, password, carried.trailer.BodySize, progress);
}

void refuseOwnFile(const fs::path& output, const fs::path& program) {
    struct stat outputInfo {};
    struct stat programInfo {};
    if (::stat(output.c_str(), &outputInfo) != 0 || ::stat(program.c_str(), &programInfo) != 0) return;
    if (outputInfo.st_dev == programInfo.st_dev && outputInfo.st_ino == programInfo.st_ino) {
        throw RestoreError("the restored file would replace this program itself (" + output.string() +
                           "); choose another folder");
    }
}

// A Kelvora 2 body: every chunk is checked before its bytes reach the file.
fs::path restoreStrongBody(FileStream& program, const strong::BodyExtent& body, const RestoreJob& job,
                           ProgressState& progress) {
    strong::StrongReader reader(program, body);
    if (reader.header().kind != strong::KindSelfUnlocking || !reader.unlock(job.password)) {
        throw RestoreError("Password Error!");
    }
    const fs::path output = restoredPath(job.program, job.folder, reader.metadata().name);
    if (!output.has_filename()) throw RestoreError("the program's name leaves no name for the restored file");
    refuseOwnFile(output, job.program);
    TempFile restored(output);
    reader.restore(restored.stream(), progress);
    if (progress.cancelRequested()) throw EAESExitError();
    restored.commit(output, job.fileMode);
    return output;
}

fs::path restoreCarriedFile(const RestoreJob& job, ProgressState& progress) {
    FileStream program(job.program, FileStream::Mode::Read, FileStream::Share::Any);
    const std::optional<CarriedFile> carried = readCarriedFile(program);
    if (!carried) throw RestoreError("this program carries no file (it ends without a valid trailer)");
    if (carried->strongBody) return restoreStrongBody(program, *carried->strongBody, job, progress);
    const fs::path output = restoredPath(job.program, job.folder, carried->trailer.FileName);
    if (!output.has_filename()) throw RestoreError("the program's name leaves no name for the restored file");
    refuseOwnFile(output, job.program);

    progress.setStepText("Decrypting...");
    TempFile restored(output);
    if (!carried->compressed()) {
        extractBody(program, *carried, restored.stream(), job.password, progress);
    } else if (!carried->encrypted()) {
        // A plain zlib body expands straight out of the program file.
        StreamWindow body(program, carried->bodyOffset, carried->trailer.BodySize);
        progress.setStepText("Decompressing...");
        crypto::DecompressFileStream(body, restored.stream(), progress);
    } else {
        TempFile plain(output);
        extractBody(program, *carried, plain.stream(), job.password, progress);
        plain.stream().seek(0);
        progress.setStepText("Decompressing...");
        crypto::DecompressFileStream(plain.stream(), restored.stream(), progress);
        progress.setStepText("delete Tempfile...");
    }
    // A Ctrl-C after the last check of the last stage still means "no":
    // nothing appears.
    if (progress.cancelRequested()) throw EAESExitError();
    restored.commit(output, job.fileMode);
    return output;
}

std::string describeFailure(const std::exception& error) {
    if (const auto* damaged = dynamic_cast<const strong::EDamaged*>(&error)) {
        return "the carried file is damaged (" + damaged->detail() + ")";
    }
    if (dynamic_cast<const EDecompressionError*>(&error)) {
        return "the carried file is damaged (its compressed data does not expand)";
    }
    if (dynamic_cast<const EAESError*>(&error)) {
        return "the carried file is damaged (" + std::string(error.what()) + ")";
    }
    if (dynamic_cast<const EWriteError*>(&error)) {
        return "could not write the restored file (is the disk full?)";
    }
    return error.what();
}

}  // namespace

fs::path restoredPath(const fs::path& program, const fs::path& folder, const std::string& carriedName) {
    return locked::unlockedOutputPath(folder / program.filename(), carriedName);
}

RestoreResult RestoreWorker(const RestoreJob& job, ProgressState& progress) {
    RestoreResult result;
    try {
        result.output = restoreCarriedFile(job, progress);
        result.outcome = RestoreResult::Outcome::Restored;
        progress.State.store(ProgressState::FileDone);
    } catch (const EAESExitError&) {
        result.outcome = RestoreResult::Outcome::Cancelled;
        progress.State.store(ProgressState::Failed);
    } catch (const std::exception& error) {
        result.reason = describeFailure(error);
        progress.State.store(ProgressState::Failed);
    }
    return result;
}

}  // namespace kelvora::selfunlock
