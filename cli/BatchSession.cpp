/*
 * Turns command-line arguments into one batch of file work, and the outcome of that batch into
 * messages and an exit status. The add functions bind options to structs the caller owns; after
 * parsing, settingsForRun lays the format options over the loaded settings and collectFiles turns
 * the named paths into a checked work list. runBatch gives files, password, settings and worker to
 * the global BatchRunner while the shared ProgressState is being watched. Refused conflicts and
 * the password message are gathered during the run and printed only after the result has been
 * collected.
 */
#include "cli/BatchSession.h"
#include "core/io/Errors.h"
#include "core/locked/LockWorker.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/UnlockWorker.h"

#include "cli/ProgressBar.h"
#include "core/terminal/CancelSignal.h"

#include "core/io/ProgressState.h"

#include <mutex>
#include <system_error>

namespace kelvora::cli {

namespace fs = std::filesystem;

namespace {

// Conflicts arrive on the worker thread; they are answered at once from the
// options and worded for the user after the batch, so that the messages
// never cut through the progress bar.
class ConflictLog {
public:
    explicit ConflictLog(const ConflictOptions& options) : options_(options) {}

    // Only the Skip answer is recorded, so the lock is taken after the two option checks, which
    // merely read. A non-empty refusal list therefore means that at least one output was not
    // written.
    locked::ConflictDecision decide(const locked::OutputConflict& conflict) {
        if (options_.overwrite) return locked::ConflictDecision::Overwrite;
        if (options_.rename) return locked::ConflictDecision::KeepBoth;
        std::lock_guard lock(mutex_);
        std::string why =
            conflict.producedByThisBatch ? " was already written by an earlier file of this run" : " already exists";
        refusals_.push_back(conflict.source.string() + ": not written, " + conflict.output.string() + why);
        return locked::ConflictDecision::Skip;
    }

    // Returns a copy made under the lock, so the caller can walk the list without holding the
    // mutex.
    std::vector<std::string> refusals() const {
        std::lock_guard lock(mutex_);
        return refusals_;
    }

private:
    // Held by reference: the options must outlive the log. In runBatch they belong to the caller
    // and the log is a local.
    const ConflictOptions& options_;
    mutable std::mutex mutex_;
    std::vector<std::string> refusals_;
};

// An empty message becomes "failed", and the file is put in front when one is known: a.txt with no
// message gives "a.txt: failed".
std::string describeFailure(const locked::BatchResult& result) {
    std::string why = result.message.empty() ? "failed" : result.message;
    return result.failedFile.empty() ? why : result.failedFile.string() + ": " + why;
}

}  // namespace

void addConflictOptions(CLI::App& command, ConflictOptions& options, const std::string& outputNoun) {
    auto* overwrite =
        command.add_flag("--overwrite", options.overwrite, "Replace an existing " + outputNoun + " of the same name");
    auto* rename = command.add_flag("--rename", options.rename,
                                    "Keep an existing " + outputNoun + " and write \"name (2).ext\" instead");
    // CLI11 rejects a command line that gives both flags, so the order of the checks in
    // ConflictLog::decide does not matter for parsed options.
    overwrite->excludes(rename);
}

// The options keep references into arguments and format, so both must stay alive until parsing is
// over. A null format leaves out --encryption and --compression.
CLI::App* addBatchCommand(CLI::App& app, const BatchCommandText& text, BatchArguments& arguments,
                          FormatOptions* format) {
    auto* command = app.add_subcommand(text.name, text.description);
    command->add_option("FILE", arguments.files, text.filesHelp)->required();
    if (format) addFormatOptions(*command, *format);
    addPasswordOptions(*command, arguments.password);
    addConflictOptions(*command, arguments.conflicts, text.outputNoun);
    return command;
}

void addFormatOptions(CLI::App& command, FormatOptions& options) {
    command
        .add_option("--encryption", options.encryption,
                    "1: encrypt with AES-128 (Kelvora 1.1), 0: store unencrypted, 2: Strong (Argon2id and "
                    "ChaCha20-Poly1305; only Kelvora 2 opens such files) (default: Kelvora.ini's Encryption, else 1)")
        ->check(CLI::Range(0, 2))
        ->type_name("0|1|2");
    command
        .add_option("--compression", options.compression,
                    "0: none, 1: fastest, 2: default, 3: max (default: Kelvora.ini's Compression, else 0)")
        ->check(CLI::Range(0, 3))
        ->type_name("0|1|2|3");
}

// The options change a copy, so config::SysConfig keeps what was loaded. A negative option counts
// as not given and leaves the loaded value in place; 0 is a real choice and replaces it.
config::TSysConfigRec settingsForRun(const Context& ctx, const FormatOptions& options) {
    loadSettings(ctx);
    config::TSysConfigRec settings = config::SysConfig;
    if (options.encryption >= 0) settings.Encryption = std::to_string(options.encryption);
    if (options.compression >= 0) settings.Compression = std::to_string(options.compression);
    try {
        // The result is dropped: the call is made only to have unusable values throw here, where
        // the message can name the settings file.
        locked::lockFormatFrom(settings);
    } catch (const Exception& error) {
        throw CliError(ExitFailure, config::configFilePath().string() + ": " + error.what(),
                       "set Encryption to 0, 1 or 2 and Compression to 0..3, or give --encryption and --compression");
    }
    return settings;
}

void addFoldersOption(CLI::App& command, bool& folders, const std::string& what) {
    command.add_flag("--folders", folders, what);
}

// A path that does not exist ends the whole command, while skipped items only cause a warning. The
// order of the arguments is kept and duplicates are not removed. The returned list is never empty.
std::vector<fs::path> collectFiles(const Context& ctx, const std::vector<std::string>& arguments,
                                   const FolderChoice& folders, std::vector<fs::path>* foldersTaken) {
    std::vector<fs::path> files;
    bool hinted = false;
    // One look at the working folder for all of them (fs::absolute asks the
    // system again for every file).
    std::error_code noFolder;
    const fs::path here = fs::current_path(noFolder);
    for (const std::string& argument : arguments) {
        const fs::path given(argument);
        // Relative paths are joined to the folder read once above; if that read failed,
        // fs::absolute handles them instead. Normalizing works on the text alone: in /home/u,
        // "a/../b.txt" becomes /home/u/b.txt.
        fs::path path = (given.is_absolute() || noFolder ? fs::absolute(given) : here / given).lexically_normal();
        std::error_code error;
        // Follows symbolic links, so a link to a regular file is accepted as a file. With the
        // error argument a failed lookup does not throw, and its reason goes into the usage error
        // below.
        fs::file_status status = fs::status(path, error);
        if (!fs::exists(status)) {
            std::string reason = error ? error.message() : "No such file or directory";
            throw CliError::usage(std::string(argument).append(": ").append(reason));
        }
        if (fs::is_directory(status) && folders.take) {
            // "dir/." and "dir/" name the folder itself.
            if (!path.has_filename()) path = path.parent_path();
            if (foldersTaken) foldersTaken->push_back(path);
            files.push_back(path);
        } else if (fs::is_directory(status)) {
            // Each skipped folder gets its warning, but only the first carries the hint about the
            // flag.
            ctx.warning(argument + ": is a folder, skipped", hinted ? std::string() : folders.flagHint);
            hinted = true;
        } else if (!fs::is_regular_file(status)) {
            ctx.warning(argument + ": is not a regular file, skipped");
        } else {
            files.push_back(path);
        }
    }
    // Reached when there were no arguments or every one was skipped with a warning.
    if (files.empty()) {
        throw CliError::usage(locked::messages::SelectFileFirst, folders.flagHint.empty()
                                                                     ? "name one or more files; folders are skipped"
                                                                     : "name one or more files; " + folders.flagHint);
    }
    return files;
}

// The callbacks refer to locals of this function, so once the batch has started it must be waited
// for and collected before returning.
int runBatch(const Context& ctx, std::vector<fs::path> files, const Secret& password,
             const config::TSysConfigRec& settings, locked::FileWorker worker, const ConflictOptions& conflicts) {
    auto& runner = locked::BatchRunner::global();
    auto& progress = ProgressState::global();
    // A cancel raised before this point ends the command before any file is touched.
    if (terminal::CancelSignal::raised()) throw CliError::cancelled();

    ConflictLog conflictLog(conflicts);
    std::string passwordMessage;
    locked::BatchJob job;
    job.WorkList = std::move(files);
    job.BatchPassword = password.str();
    job.settings = settings;
    job.worker = std::move(worker);
    job.progress = &progress;
    job.callbacks.onConflict = [&conflictLog](const locked::OutputConflict& conflict) {
        return conflictLog.decide(conflict);
    };
    // Called on the worker thread, which waits; the message is shown after
    // the batch, when the bar is gone.
    job.callbacks.onPasswordError = [&passwordMessage](const std::string& message) { passwordMessage = message; };

    // Must precede start: from then on the worker may be updating this same object.
    progress.reset();
    if (!runner.start(std::move(job))) throw CliError(ExitFailure, "another batch is running");
    watchProgress(ctx, progress, [&runner](std::chrono::milliseconds timeout) { return runner.waitFinished(timeout); });
    locked::BatchResult result = runner.collect();

    // The list of written files is shown only on a terminal; the warnings and errors below are
    // issued either way.
    if (ctx.stderrIsTerminal()) {
        for (const fs::path& output : result.outputs)
            ctx.note("wrote " + output.string());
    }
    // Items of folders that were left out or changed, one line each.
    for (const std::string& note : result.notes)
        ctx.warning(note);
    std::vector<std::string> refusals = conflictLog.refusals();
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        // The advice applies to all refusals alike, so it is attached to the last one only.
        bool last = i + 1 == refusals.size();
        ctx.error(refusals[i], last ? "give --overwrite to replace it, or --rename to keep both" : "");
    }

    switch (result.outcome) {
        case locked::BatchResult::Outcome::Finished:
            // A batch that ran to its end still fails if a conflict was refused: with three files
            // and one refusal, the other two may be written, yet the status is ExitFailure.
            return refusals.empty() ? ExitSuccess : ExitFailure;
        case locked::BatchResult::Outcome::Cancelled:
            ctx.error("cancelled" + (result.failedFile.empty() ? std::string() : " at " + result.failedFile.string()) +
                      "; files finished before it are kept");
            return ExitCancelled;
        case locked::BatchResult::Outcome::WrongPassword:
            // The text passed to the callback takes precedence; the result's own message is used
            // when the callback left none.
            ctx.error(!passwordMessage.empty() ? passwordMessage : result.message);
            return ExitWrongPassword;
        case locked::BatchResult::Outcome::Failed:
            ctx.error(describeFailure(result));
            // A later file of the batch that is no locked file ends it as the
            // first one would.
            return result.message == locked::messages::FormatError ? ExitNotLocked : ExitFailure;
    }
    // Reached only for an outcome that no case above names.
    return ExitFailure;
}

}  // namespace kelvora::cli
