#include "app/settings/BackupCopy.h"

#include "core/crypto/ProgressState.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"

#include <sys/stat.h>
#include <cerrno>
#include <string>

namespace kelvora::app {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& reason) {
    throw EBackupError("Backup failed: " + what + ": " + reason);
}

[[noreturn]] void failExists(const std::filesystem::path& target) {
    throw EBackupError("Backup failed: the file \"" + target.string() + "\" already exists.");
}

// The reason part of a stream error: "Cannot open file "x". Reason." gives "Reason.".
std::string reasonOf(const EStreamError& error, const std::string& path) {
    const std::string text = error.what();
    const std::string quoted = "\"" + path + "\". ";
    const std::size_t at = text.find(quoted);
    return at == std::string::npos ? text : text.substr(at + quoted.size());
}

}  // namespace

void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target) {
    struct stat targetStatus {};
    if (::lstat(target.c_str(), &targetStatus) == 0) failExists(target);

    struct stat sourceStatus {};
    if (::stat(source.c_str(), &sourceStatus) != 0)
        fail("cannot read \"" + source.string() + "\"", systemReason(errno));
    if (!S_ISREG(sourceStatus.st_mode)) fail("cannot read \"" + source.string() + "\"", systemReason(EINVAL));
    std::unique_ptr<FileStream> in;
    try {
        in = std::make_unique<FileStream>(source, FileStream::Mode::Read, FileStream::Share::Any);
    } catch (const EFOpenError& error) {
        fail("cannot read \"" + source.string() + "\"", reasonOf(error, source.string()));
    }

    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // The copy gets the source's permission bits exactly: a key box stays
    // readable by its owner only.
    std::unique_ptr<FileOutput> out;
    try {
        out = std::make_unique<FileOutput>(
            target, FileOutput::Options{.permissions = sourceStatus.st_mode & 0777, .applyUmask = false});
    } catch (const EFCreateError& error) {
        fail("cannot write to the folder \"" + folder.string() + "\"", reasonOf(error, target.string()));
    }
    try {
        crypto::ProgressState quiet;  // a key box copies in a moment: nothing to show or cancel
        crypto::copyWithProgress(*in, out->stream(), in->size(), quiet);
    } catch (const EReadError& error) {
        fail("cannot read \"" + source.string() + "\"", error.what());
    } catch (const EWriteError& error) {
        fail("cannot write \"" + target.string() + "\"", error.what());
    }
    try {
        out->commit(FileOutput::Replace::No);
    } catch (const ETargetExists&) {
        failExists(target);
    } catch (const EStreamError& error) {
        fail("cannot create \"" + target.string() + "\"", reasonOf(error, target.string()));
    }
}

}  // namespace kelvora::app
