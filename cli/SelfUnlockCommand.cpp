/*
 * Adds the self-unlock command and runs it as a batch over the named files and folders. The run
 * gathers its inputs, settles the settings, makes sure a program for the target exists, and only
 * then reads the password and starts the workers. Failures before the batch leave as exceptions,
 * while the batch's own result goes into ctx.exitCode.
 */
#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockWorker.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

#include <memory>

namespace kelvora::cli {

namespace {

struct SelfUnlockOptions : BatchArguments {
    FormatOptions format;
    std::string target = "linux";  // --for
    bool folders = false;
};

void runSelfUnlock(Context& ctx, const SelfUnlockOptions& options) {
    std::vector<std::filesystem::path> folders;
    auto files = collectFiles(
        ctx, options.files, {options.folders, "give --folders to make one program of each folder, restoring it whole"},
        &folders);
    config::TSysConfigRec settings = settingsForRun(ctx, options.format);
    // Set before the check below, which derives its target from these settings.
    settings.SelfUnlockTarget = options.target;
    // Checked before the password is read, so nobody types one for a run that cannot start.
    if (!selfunlock::stubProgram(selfunlock::stubTargetFrom(settings))) {
        throw CliError(ExitFailure, "this kelvora-cli was built without the Windows self-unlocking program",
                       "build Kelvora with mingw-w64 installed (scripts/setup.sh), or use --for linux");
    }
    // The same question as the lock command's: the password protects the
    // carried file in the same way.
    const bool strong = config::writesStrong(settings);
    Secret password =
        readNewBatchPassword(options.password, strong ? StrongLockPasswordPrompt : LockPasswordPrompt, strong);
    // The batch gets both workers together with the list of folders, which tells a folder's path
    // from a file's.
    ctx.exitCode =
        runBatch(ctx, std::move(files), password, settings,
                 locked::withFolders(selfunlock::SelfUnlockWorker, selfunlock::SelfUnlockFolderWorker, folders),
                 options.conflicts);
}

}  // namespace

void registerSelfUnlockCommand(CLI::App& app, Context& ctx) {
    // Shared with the callback, because parsing fills the options and runs the command after this
    // function has returned.
    auto options = std::make_shared<SelfUnlockOptions>();
    auto* command = addBatchCommand(
        app,
        {"self-unlock",
         "Make self-unlocking programs: each FILE becomes FILE-without-extension.run (or .exe with --for windows) "
         "beside it, a program that restores FILE on any x86_64 Linux (or Windows) machine after asking for the "
         "password; the source stays unchanged",
         "Files to pack, in this order (folders are skipped unless --folders)", "program"},
        *options, &options->format);
    // Any other value fails during parsing. default_str only sets the text shown in the help; the
    // default in force is the initializer of target, so change both together.
    command->add_option("--for", options->target, "The system the programs run on: linux (.run) or windows (.exe)")
        ->check(CLI::IsMember({"linux", "windows"}))
        ->default_str("linux");
    addFoldersOption(*command, options->folders,
                     "Make one program of each FOLDER named, FOLDER.run (or .exe), that restores the whole tree");
    command->callback([&ctx, options] { runSelfUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
