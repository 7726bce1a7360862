#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/locked/UnlockWorker.h"

#include <memory>

namespace kelvora::cli {

namespace {

struct UnlockOptions {
    std::vector<std::string> files;
    PasswordOptions password;
    ConflictOptions conflicts;
};

// The first file is checked before anything is written, as the desktop
// program checks the first selected file: format, then password.
void checkFirstFile(const std::filesystem::path& file, const Secret& password) {
    locked::LockedFileCheck check;
    try {
        check = locked::checkLockedFile(file, password.str());
    } catch (const EReadError&) {
        // Shorter than a trailer: it cannot be a locked file.
        check = locked::LockedFileCheck::FormatError;
    } catch (const Exception& error) {
        throw CliError(ExitFailure, error.what());
    }
    if (check == locked::LockedFileCheck::FormatError) {
        throw CliError(ExitNotLocked, std::string(locked::FormatErrorMessage), file.string() + " is not a locked file");
    }
    if (check == locked::LockedFileCheck::PasswordError) {
        throw CliError(ExitWrongPassword, std::string(locked::PasswordErrorMessage));
    }
}

void runUnlock(Context& ctx, const UnlockOptions& options) {
    auto files = collectFiles(ctx, options.files);
    Secret password = readBatchPassword(options.password, UnlockPasswordPrompt);
    checkFirstFile(files.front(), password);
    // Unlocking reads only the temporary folder from the settings; how a
    // file is decoded is its own trailer's business.
    config::LoadSysConfig();
    ctx.exitCode =
        runBatch(ctx, std::move(files), password, config::SysConfig, locked::UnlockWorker, options.conflicts);
}

}  // namespace

void registerUnlockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<UnlockOptions>();
    auto* command = app.add_subcommand(
        "unlock",
        "Unlock locked files and self-unlocking programs: each NAME.kvr, NAME.run or NAME.exe is restored beside it "
        "as NAME plus the stored file's extension");
    command->add_option("FILE", options->files, "Locked files to restore, in this order (folders are skipped)")
        ->required();
    addPasswordOptions(*command, options->password);
    addConflictOptions(*command, options->conflicts, "file");
    command->callback([&ctx, options] { runUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
