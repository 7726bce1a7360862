#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongFile.h"

#include <memory>

namespace kelvora::cli {

namespace {

// Whether the file is a Kelvora 2 file or program; a file that cannot be
// read is left to the checks that follow, which name the problem.
bool holdsStrongBody(const std::filesystem::path& file) {
    try {
        FileStream stream(file, FileStream::Mode::Read, FileStream::Share::Any);
        return locked::findStrongBody(stream).has_value();
    } catch (const Exception&) {
        return false;
    }
}

using UnlockOptions = BatchArguments;

// The first file is checked before anything is written, as the desktop
// program checks the first selected file: format, then password.
void checkFirstFile(const std::filesystem::path& file, const Secret& password) {
    locked::LockedFileCheck check;
    try {
        check = locked::checkLockedFile(file, password.str());
    } catch (const EReadError&) {
        // Shorter than a trailer: it cannot be a locked file.
        check = locked::LockedFileCheck::FormatError;
    } catch (const EAESExitError&) {
        throw;  // Ctrl-C during the key derivation: exit 130
    } catch (const Exception& error) {
        throw CliError(ExitFailure, error.what());
    }
    if (check == locked::LockedFileCheck::FormatError) {
        throw CliError(ExitNotLocked, locked::messages::FormatError, file.string() + " is not a locked file");
    }
    if (check == locked::LockedFileCheck::PasswordError) {
        throw CliError(ExitWrongPassword, locked::messages::PasswordError);
    }
}

void runUnlock(Context& ctx, const UnlockOptions& options) {
    auto files = collectFiles(ctx, options.files);
    // The first file, which is checked below, sets the password's limit:
    // 16 bytes for V1.1, 1024 for Kelvora 2.
    const bool strong = holdsStrongBody(files.front());
    Secret password =
        readBatchPassword(options.password, strong ? StrongUnlockPasswordPrompt : UnlockPasswordPrompt, strong);
    checkFirstFile(files.front(), password);
    // Unlocking takes nothing from the settings: each file's own trailer (or
    // Kelvora 2 header) says how it is decoded, and its body streams straight
    // into the output, with no intermediate file in the temporary folder.
    ctx.exitCode =
        runBatch(ctx, std::move(files), password, config::TSysConfigRec{}, locked::UnlockWorker, options.conflicts);
}

}  // namespace

void registerUnlockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<UnlockOptions>();
    auto* command = addBatchCommand(
        app,
        {"unlock",
         "Unlock locked files and self-unlocking programs: each NAME.kvr, NAME.run or NAME.exe is restored beside it "
         "as NAME plus the stored file's extension",
         "Locked files to restore, in this order (folders are skipped)", "file"},
        *options);
    command->callback([&ctx, options] { runUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
