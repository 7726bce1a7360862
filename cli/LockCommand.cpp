/*
 * Registers the lock command and runs it after parsing. registerLockCommand ties the options to a
 * shared LockOptions, whose callback calls runLock; that sends '-' down a path of its own and
 * otherwise collects files and folders, drops files that would be locked onto themselves and
 * starts the batch. On both paths the arguments are checked first, then the settings are fixed,
 * because they decide the password rule, and then the password is read. The outcome goes into
 * ctx.exitCode or leaves as a CliError.
 */
#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/io/PipeStreams.h"
#include "core/locked/FolderLocked.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"

#include <unistd.h>
#include <algorithm>
#include <memory>

namespace kelvora::cli {

namespace {

constexpr const char* StandardInput = "-";

struct LockOptions : BatchArguments {
    FormatOptions format;
    bool folders = false;
    // Empty means not given: runLockStandardInput demands a value, runLock refuses one for
    // ordinary files.
    std::string output;          // -o: the locked file of standard input
    std::string name = "stdin";  // --name: the name standard input's content is stored under
};

constexpr const char* LockFoldersHint = "give --folders to lock each folder into one file";

// A ".kvr" source would be locked onto its own name. It is left out before
// the batch starts, so that the other files are still locked; the library
// refuses it as well, but by ending the batch.
std::vector<std::filesystem::path> withoutSelfTargets(const Context& ctx, std::vector<std::filesystem::path> files,
                                                      const std::vector<std::filesystem::path>& folders,
                                                      bool& leftOut) {
    std::vector<std::filesystem::path> kept;
    for (auto& file : files) {
        const bool folder = std::find(folders.begin(), folders.end(), file) != folders.end();
        // For example, notes.kvr maps to itself and is left out, while notes.txt maps to notes.kvr
        // and stays. Folders skip this test.
        if (!folder && locked::lockedOutputPath(file) == file) {
            ctx.error(file.string() + ": left out: its locked file would be written over the file itself",
                      "copy it under another name and lock the copy");
            leftOut = true;
        } else {
            kept.push_back(std::move(file));
        }
    }
    return kept;
}

Secret lockPassword(const LockOptions& options, const config::TSysConfigRec& settings) {
    // One flag picks both the prompt and the length rule, so the text shown cannot disagree with
    // the check.
    const bool strong = config::writesStrong(settings);
    return readNewBatchPassword(options.password, strong ? StrongLockPasswordPrompt : LockPasswordPrompt, strong);
}

// lock -o OUT.kvr -: the content comes from standard input, read to its end.
void runLockStandardInput(Context& ctx, const LockOptions& options) {
    // runLock has already found a '-' in the list, so a single entry must be it; '- -' is refused
    // as well.
    if (options.files.size() != 1) {
        throw CliError::usage("'-' (standard input) must be the only FILE", "lock other files in a run of their own");
    }
    if (options.output.empty()) {
        throw CliError::usage("standard input has no name to put a locked file beside",
                              "give the locked file with -o OUT.kvr");
    }
    if (options.output == StandardInput) {
        throw CliError::usage("a locked file cannot go to standard output: its end is written last", "give -o OUT.kvr");
    }
    // With --password-fd 0 both would read the same descriptor, and the first line of the content
    // would be taken as the password.
    if (options.password.fd == STDIN_FILENO) {
        throw CliError::usage("standard input carries the content to lock, not the password",
                              "give --password-file FILE or another --password-fd, or type it on the terminal");
    }
    config::TSysConfigRec settings = settingsForRun(ctx, options.format);
    Secret password = lockPassword(options, settings);
    FdReader input(STDIN_FILENO, "standard input");
    const std::filesystem::path output = std::filesystem::absolute(options.output);
    const std::string name = options.name;
    // The batch has the one entry '-', whose path the worker ignores. input is captured by
    // reference, so the worker must not run after this function returns.
    ctx.exitCode = runBatch(
        ctx, {StandardInput}, password, settings,
        [&input, output, name](const std::filesystem::path&, locked::BatchContext& context) {
            locked::lockStream(input, output, name, context);
        },
        options.conflicts);
}

void runLock(Context& ctx, const LockOptions& options) {
    if (std::find(options.files.begin(), options.files.end(), StandardInput) != options.files.end()) {
        return runLockStandardInput(ctx, options);
    }
    if (!options.output.empty()) {
        throw CliError::usage("-o names the locked file of standard input ('-') only",
                              "files and folders are locked beside themselves");
    }
    bool leftOut = false;
    const FolderChoice choice{options.folders, LockFoldersHint};
    std::vector<std::filesystem::path> folders;
    auto files = collectFiles(ctx, options.files, choice, &folders);
    files = withoutSelfTargets(ctx, std::move(files), folders, leftOut);
    // With 'lock a.kvr' alone nothing remains, so the run fails here without asking for a
    // password.
    if (files.empty()) {
        ctx.exitCode = ExitFailure;
        return;
    }
    config::TSysConfigRec settings = settingsForRun(ctx, options.format);
    Secret password = lockPassword(options, settings);
    int result = runBatch(ctx, std::move(files), password, settings,
                          locked::withFolders(locked::LockWorker, locked::lockFolder, folders), options.conflicts);
    // A file left out turns success into failure; any other result is kept, so a more specific
    // code from runBatch is not overwritten.
    ctx.exitCode = result == ExitSuccess && leftOut ? ExitFailure : result;
}

}  // namespace

void registerLockCommand(CLI::App& app, Context& ctx) {
    // The parser keeps references to these fields after this function returns; the callback's copy
    // of the pointer keeps them alive until the command runs.
    auto options = std::make_shared<LockOptions>();
    auto* command = addBatchCommand(
        app,
        {"lock",
         "Lock files: each FILE becomes FILE-without-extension.kvr beside it (a folder given with --folders becomes "
         "FOLDER.kvr); the source stays unchanged. '-' locks standard input into the file given by -o",
         "Files to lock, in this order (folders are skipped unless --folders); '-' for standard input", "locked file"},
        *options, &options->format);
    addFoldersOption(*command, options->folders,
                     "Lock each FOLDER named into one locked file FOLDER.kvr beside it, holding the whole tree");
    command->add_option("-o,--output", options->output, "The locked file to write standard input ('-') into")
        ->type_name("OUT.kvr");
    command
        ->add_option("--name", options->name,
                     "The name standard input's content is stored under, restored on unlock (default: stdin)")
        ->type_name("NAME");
    // ctx is held by reference and must still exist when app is parsed.
    command->callback([&ctx, options] { runLock(ctx, *options); });
}

}  // namespace kelvora::cli
