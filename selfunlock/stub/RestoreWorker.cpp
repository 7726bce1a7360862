#include "selfunlock/stub/RestoreWorker.h"

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/io/OsFile.h"
#include "core/io/StreamWindow.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/CarriedFile.h"

#include <sys/stat.h>
#include <algorithm>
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

// Writes the plain bytes of the body (decrypted when the trailer says so) to dest.
void extractBody(Stream& body, const CarriedFile& carried, Stream& dest, const std::string& password,
                 ProgressState& progress) {
    if (!carried.encrypted()) {
        // Progress and Cancel as in the cipher stage, so that Ctrl-C also
        // stops a large unencrypted restore.
        crypto::copyWithProgress(body, dest, body.size(), progress);
        return;
    }
    // An encrypted body starts with its 8-byte plain count.
    if (carried.trailer.BodySize < 8)
        throw RestoreError("the carried file is damaged (its encrypted body is too short)");
    crypto::DecryptBodyAES(body, dest, password, carried.trailer.BodySize, progress);
}

// The body of the first format ("Kelvora:1.1"): decrypted when Encryption
// says so, expanded when Compression does. Only an encrypted and compressed
// body needs a scratch file between the two stages.
void restoreBodyV1(Stream& program, const CarriedFile& carried, Stream& out, const std::string& password,
                   const fs::path& scratchFolder, ProgressState& progress) {
    StreamWindow body(program, carried.bodyOffset, carried.trailer.BodySize);
    progress.setStepText("Decrypting...");
    if (!carried.compressed()) {
        extractBody(body, carried, out, password, progress);
    } else if (!carried.encrypted()) {
        // A plain zlib body expands straight out of the program file.
        progress.setStepText("Decompressing...");
        crypto::DecompressFileStream(body, out, progress);
    } else {
        const std::unique_ptr<FileStream> plain = scratchFile(scratchFolder);
        extractBody(body, carried, *plain, password, progress);
        plain->seek(0);
        progress.setStepText("Decompressing...");
        crypto::DecompressFileStream(*plain, out, progress);
        progress.setStepText("delete Tempfile...");
    }
}

// Decodes the carried body into out. Every body format a program can carry
// is told apart here, by its trailer.
void restoreBody(Stream& program, const CarriedFile& carried, Stream& out, const std::string& password,
                 const fs::path& scratchFolder, ProgressState& progress) {
    restoreBodyV1(program, carried, out, password, scratchFolder, progress);
}

void refuseOwnFile(const fs::path& output, const fs::path& program) {
    if (osfile::sameFile(output, program)) {
        throw RestoreError("the restored file would replace this program itself (" + output.string() +
                           "); choose another folder");
    }
}

// Gives the finished output its name as job.existing says; returns that name.
fs::path commitOutput(FileOutput& output, const fs::path& target, ExistingFile existing) {
    if (existing == ExistingFile::Replace) {
        output.commit(FileOutput::Replace::Yes);
        return target;
    }
    try {
        output.commit(FileOutput::Replace::No);
        return target;
    } catch (const ETargetExists&) {
        if (existing == ExistingFile::Refuse)
            throw RestoreError("\"" + target.string() + "\" exists already; it was left as it is");
    }
    for (int number = 2;; ++number) {
        const fs::path numbered = locked::numberedName(target, number);
        try {
            output.commitAs(numbered, FileOutput::Replace::No);
            return numbered;
        } catch (const ETargetExists&) {
            if (number >= 9999) throw RestoreError("no free name beside \"" + target.string() + "\"");
        }
    }
}

#ifndef KELVORA_WITHOUT_STRONG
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
    // Never more readable than the program that carries it.
    FileOutput restored(output,
                        {.permissions = static_cast<mode_t>(permissionsOf(job.program).value_or(0666) & job.fileMode)});
    reader.restore(restored.stream(), progress);
    if (progress.cancelRequested()) throw EAESExitError();
    return commitOutput(restored, output, job.existing);
}
#endif

fs::path restoreCarriedFile(const RestoreJob& job, ProgressState& progress) {
    FileStream program(job.program, FileStream::Mode::Read, FileStream::Share::Any);
    const std::optional<CarriedFile> carried = readCarriedFile(program);
    if (!carried) throw RestoreError("this program carries no file (it ends without a valid trailer)");
#ifndef KELVORA_WITHOUT_STRONG
    if (carried->strongBody) return restoreStrongBody(program, *carried->strongBody, job, progress);
#endif
    const fs::path output = restoredPath(job.program, job.folder, carried->trailer.FileName);
    if (!output.has_filename()) throw RestoreError("the program's name leaves no name for the restored file");
    refuseOwnFile(output, job.program);

    // Never more readable than the program that carries it.
    FileOutput restored(output,
                        {.permissions = static_cast<mode_t>(permissionsOf(job.program).value_or(0666) & job.fileMode)});
    restoreBody(program, *carried, restored.stream(), job.password, job.folder, progress);
    // A cancel after the last check of the last stage still means "no":
    // nothing appears.
    if (progress.cancelRequested()) throw EAESExitError();
    return commitOutput(restored, output, job.existing);
}

std::string describeFailure(const std::exception& error) {
#ifndef KELVORA_WITHOUT_STRONG
    if (const auto* damaged = dynamic_cast<const strong::EDamaged*>(&error)) {
        return "the carried file is damaged (" + damaged->detail() + ")";
    }
#endif
    if (dynamic_cast<const EDecompressionError*>(&error)) {
        return "the carried file is damaged (its compressed data is cut short or corrupt)";
    }
    if (dynamic_cast<const EAESError*>(&error)) {
        return "the carried file is damaged (" + std::string(error.what()) + ")";
    }
    if (dynamic_cast<const EWriteError*>(&error)) {
        // The stream error carries the system's reason ("No space left on
        // device", "Permission denied", ...): the user needs it to act.
        return "could not write the restored file (" + std::string(error.what()) + ")";
    }
    return error.what();
}

}  // namespace

fs::path restoredPath(const fs::path& program, const fs::path& folder, const std::string& carriedName) {
    return locked::unlockedOutputPath(folder / program.filename(), carriedName);
}

std::optional<fs::path> plannedOutput(const fs::path& program, const fs::path& folder) {
    try {
        FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
        const std::optional<CarriedFile> carried = readCarriedFile(stream);
        // A Kelvora 2 body keeps its name encrypted: known only after the password.
        if (!carried || carried->strongBody) return std::nullopt;
        return restoredPath(program, folder, carried->trailer.FileName);
    } catch (const Exception&) {
        return std::nullopt;
    }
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
