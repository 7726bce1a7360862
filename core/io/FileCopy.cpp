/*
 * Copies a regular file in steps: check both paths, open the source, start the output, move the
 * bytes, and commit under the target name. Each step has its own try block, which turns a stream
 * exception into an ECopyError naming the step and the path concerned. Until the commit succeeds
 * the data belongs to the FileOutput, whose destructor discards it when an exception leaves the
 * function.
 */
#include "core/io/FileCopy.h"

#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace kelvora {
namespace {

// For StartCopy the path is a folder, hence the different wording; NameCopy leaves the switch for
// the text at the end.
std::string describe(ECopyError::Step step, const std::string& path, const std::string& reason) {
    switch (step) {
        case ECopyError::Step::ReadSource:
            return "Cannot read file \"" + path + "\". " + reason;
        case ECopyError::Step::StartCopy:
            return "Cannot create a file in the folder \"" + path + "\". " + reason;
        case ECopyError::Step::WriteCopy:
            return "Cannot write file \"" + path + "\". " + reason;
        case ECopyError::Step::NameCopy:
            break;
    }
    return "Cannot create file \"" + path + "\". " + reason;
}

// Overloads are chosen by the static type at the call, so a handler must catch EPathError by that
// type to keep its failure kind and bare reason.
[[noreturn]] void fail(ECopyError::Step step, const std::filesystem::path& path, const EPathError& error) {
    throw ECopyError(step, path.string(), error.failure(), error.reason());
}

// A stream failure that names no file: its own words are the reason.
[[noreturn]] void fail(ECopyError::Step step, const std::filesystem::path& path, const EStreamError& error) {
    throw ECopyError(step, path.string(), PathFailure::Other, error.what());
}

[[noreturn]] void failExists(const std::filesystem::path& target) {
    fail(ECopyError::Step::NameCopy, target, ETargetExists(target.string()));
}

void copyBytes(Stream& in, Stream& out) {
    std::vector<std::uint8_t> buffer(256 * 1024);
    // The size is taken once, so bytes appended to the source during the copy are left out. A file
    // of 600 KiB goes in pieces of 256, 256 and 88 KiB.
    for (std::int64_t left = in.size(); left > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(buffer)));
        in.readExact({buffer.data(), piece});
        out.writeExact({buffer.data(), piece});
        left -= static_cast<std::int64_t>(piece);
    }
}

}  // namespace

ECopyError::ECopyError(Step step, const std::string& path, PathFailure failure, const std::string& reason)
    : EPathError(describe(step, path, reason), path, failure, reason), step_(step) {}

void copyWithoutOverwriting(const std::filesystem::path& source, const std::filesystem::path& target) {
    using Step = ECopyError::Step;
    // Checked first, so that nothing is read for a copy that cannot be named;
    // the rename at the end checks again.
    struct stat targetStatus {};
    // lstat looks at the link itself, so a dangling link also counts as an existing target. The
    // source is looked up with stat, which follows links.
    if (::lstat(target.c_str(), &targetStatus) == 0) failExists(target);

    struct stat sourceStatus {};
    if (::stat(source.c_str(), &sourceStatus) != 0) fail(Step::ReadSource, source, EFOpenError(source.string(), errno));
    // A folder, device or pipe: there is no file to copy (and a pipe could
    // keep the copy waiting forever).
    if (!S_ISREG(sourceStatus.st_mode))
        fail(Step::ReadSource, source, EFOpenError(source.string(), PathFailure::NotAFile, systemReason(EINVAL)));
    std::unique_ptr<FileStream> in;
    try {
        in = std::make_unique<FileStream>(source, FileStream::Mode::Read, FileStream::Share::Any);
    } catch (const EPathError& error) {
        fail(Step::ReadSource, source, error);
    }

    std::unique_ptr<FileOutput> out;
    try {
        // The mask drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755. The
        // umask is left out so that it cannot narrow the result further.
        out = std::make_unique<FileOutput>(
            target, FileOutput::Options{.permissions = sourceStatus.st_mode & 0777, .applyUmask = false});
    } catch (const EPathError& error) {
        std::filesystem::path folder = target.parent_path();
        // A bare target name such as "copy.txt" has an empty parent, reported as ".".
        fail(Step::StartCopy, folder.empty() ? std::filesystem::path(".") : folder, error);
    }
    try {
        copyBytes(*in, out->stream());
        // Flushed here, so that a full disk is told as a failure to write.
        out->stream().flush();
    } catch (const EReadError& error) {
        // Reading and writing share one loop, so the exception type alone tells which file failed.
        fail(Step::ReadSource, source, error);
    } catch (const EWriteError& error) {
        fail(Step::WriteCopy, target, error);
    }
    try {
        // A file that took the name since the first check raises ETargetExists here, and the
        // Exists kind passes on through the EPathError handler. That handler must stand before the
        // EStreamError one, its base, which would report Other instead.
        out->commit(FileOutput::Replace::No);
    } catch (const EPathError& error) {
        fail(Step::NameCopy, target, error);
    } catch (const EStreamError& error) {
        fail(Step::NameCopy, target, error);
    }
}

}  // namespace kelvora
