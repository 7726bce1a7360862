#include "selfunlock/stub/RestoreWorker.h"

#include "core/folder/FolderErrors.h"
#include "core/folder/FolderRestorer.h"
#include "core/folder/RestoreSink.h"
#include "core/io/Errors.h"
#include "core/io/FileOutput.h"
#include "core/io/FileStream.h"
#include "core/io/OsFile.h"
#include "core/io/StreamWindow.h"
#include "core/locked/LockedBody.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/strong/StrongErrors.h"
#include "selfunlock/stub/CarriedFile.h"

#include <sys/stat.h>
#include <memory>
#include <optional>
#include <vector>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;
using kelvora::ProgressState;

// A failure whose message is already worded for the user.
class RestoreError : public Exception {
public:
    using Exception::Exception;
};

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
        fs::path numbered = locked::numberedName(target, number);
        try {
            output.commitAs(numbered, FileOutput::Replace::No);
            return numbered;
        } catch (const ETargetExists&) {
            if (number >= 9999) throw RestoreError("no free name beside \"" + target.string() + "\"");
        }
    }
}

folder::ExistingName folderExisting(ExistingFile existing) {
    switch (existing) {
        case ExistingFile::Replace:
            return folder::ExistingName::Replace;
        case ExistingFile::KeepBoth:
            return folder::ExistingName::KeepBoth;
        case ExistingFile::Refuse:
            break;
    }
    return folder::ExistingName::Refuse;
}

// Restores into a new output named by the program's name and the carried
// file's extension, or, when the content is a folder's archive, into a
// folder named by the program's name alone: `write` fills it, then it takes
// its name as job.existing says. Returns that name.
template <class Write>
fs::path restoreInto(const RestoreJob& job, const std::string& carriedName, ProgressState& progress,
                     std::vector<std::string>& notes, Write&& write) {
    const fs::path output = restoredPath(job.program, job.folder, carriedName);
    if (!output.has_filename()) throw RestoreError("the program's name leaves no name for the restored file");
    std::optional<FileOutput> restored;
    std::unique_ptr<folder::FolderRestorer> tree;
    folder::RestoreSink sink(
        [&]() -> Stream& {
            refuseOwnFile(output, job.program);
            // Never more readable than the program that carries it.
            restored.emplace(output,
                             FileOutput::Options{.permissions = static_cast<mode_t>(
                                                     permissionsOf(job.program).value_or(0666) & job.fileMode)});
            return restored->stream();
        },
        [&]() -> Stream& {
            const fs::path target = restoredFolderOf(job.program, job.folder, carriedName);
            refuseOwnFile(target, job.program);
            tree =
                std::make_unique<folder::FolderRestorer>(target, folderExisting(job.existing), progress,
                                                         [&notes](const std::string& line) { notes.push_back(line); });
            return *tree;
        });
    write(sink);
    sink.finish();
    // A cancel after the last check of the last stage still means "no":
    // nothing appears.
    if (progress.cancelRequested()) throw EAESExitError();
    if (tree) return tree->finish();
    return commitOutput(*restored, output, job.existing);
}

fs::path restoreCarriedFile(const RestoreJob& job, ProgressState& progress, std::vector<std::string>& notes) {
    FileStream program(job.program, FileStream::Mode::Read, FileStream::Share::Any);
    const std::optional<CarriedFile> carried = readCarriedFile(program);
    if (!carried) throw RestoreError("this program carries no file (it ends without a valid trailer)");
    if (carried->strongBody) {
        // A Kelvora 2 body: every chunk is checked before its bytes reach the file.
        // The password key the check remembered goes with the restore.
        struct ForgetKeys {
            ~ForgetKeys() { strong::forgetRememberedKeys(); }
        } forgetKeys;
        strong::StrongReader reader(program, *carried->strongBody);
        if (reader.header().kind != strong::KindSelfUnlocking) {
            throw strong::EDamaged("its program carries a locked file's header");
        }
        if (!reader.unlock(job.password.str(), progress)) throw RestoreError(locked::messages::PasswordError);
        return restoreInto(job, reader.metadata().name, progress, notes,
                           [&](Stream& out) { reader.restore(out, progress); });
    }
    // A V1.1 body: the same pipeline as the unlock batches'.
    return restoreInto(job, carried->trailer.FileName, progress, notes, [&](Stream& out) {
        StreamWindow body(program, carried->bodyOffset, carried->trailer.BodySize);
        locked::restoreLockedBody(body, carried->trailer, out, job.password.str(), progress, locked::decryptThenInflate,
                                  job.folder);
    });
}

std::string describeFailure(const std::exception& error) {
    if (dynamic_cast<const folder::EUnsafeEntry*>(&error) || dynamic_cast<const folder::EFolderArchive*>(&error)) {
        return error.what();
    }
    if (const auto* damaged = dynamic_cast<const strong::EDamaged*>(&error)) {
        return "the carried file is damaged (" + damaged->detail() + ")";
    }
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
    fs::path output = locked::unlockedOutputPath(folder / program.filename(), carriedName);
#ifdef _WIN32
    // Windows drops dots and spaces at the end of a file name ("a." is made
    // as "a"): name the output as it will be made, so that what is reported
    // and checked is the file that exists.
    std::wstring name = output.filename().wstring();
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    output.replace_filename(name);
#endif
    return output;
}

fs::path restoredFolderOf(const fs::path& program, const fs::path& folder, const std::string& carriedName) {
    return locked::restoredFolderPath(folder / program.filename(), carriedName);
}

std::optional<fs::path> plannedOutput(const fs::path& program, const fs::path& folder) {
    try {
        FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
        const std::optional<CarriedFile> carried = readCarriedFile(stream);
        // A Kelvora 2 body keeps its name encrypted: known only after the password.
        if (!carried || carried->strongBody) return std::nullopt;
        const fs::path file = restoredPath(program, folder, carried->trailer.FileName);
        // A ".tar" may be a folder's archive: then the folder's name is the one that counts.
        if (locked::extensionOf(carried->trailer.FileName) == ".tar") {
            const fs::path tree = restoredFolderOf(program, folder, carried->trailer.FileName);
            if (osfile::isFolder(tree)) return tree;
        }
        return file;
    } catch (const Exception&) {
        return std::nullopt;
    }
}

RestoreResult RestoreWorker(const RestoreJob& job, ProgressState& progress) {
    RestoreResult result;
    try {
        result.output = restoreCarriedFile(job, progress, result.notes);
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
