#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"

#include <memory>

namespace kelvora::cli {

namespace {

struct LockOptions {
    std::vector<std::string> files;
    int encryption = -1;   // -1: the Encryption setting of Kelvora.ini
    int compression = -1;  // -1: the Compression setting of Kelvora.ini
    PasswordOptions password;
    ConflictOptions conflicts;
};

// Kelvora.ini's settings, with the flags given for this run in place of
// Encryption and Compression. A setting that no reader understands is
// refused here, before the password is asked.
config::TSysConfigRec lockSettings(const LockOptions& options) {
    config::LoadSysConfig();
    config::TSysConfigRec settings = config::SysConfig;
    if (options.encryption >= 0) settings.Encryption = std::to_string(options.encryption);
    if (options.compression >= 0) settings.Compression = std::to_string(options.compression);
    try {
        locked::lockFormatFrom(settings);
    } catch (const Exception& error) {
        throw CliError(ExitFailure, config::configFilePath().string() + ": " + error.what(),
                       "set Encryption to 0 or 1 and Compression to 0..3, or give --encryption and --compression");
    }
    return settings;
}

// A ".kvr" source would be locked onto its own name. It is left out before
// the batch starts, so that the other files are still locked; the library
// refuses it as well, but by ending the batch.
std::vector<std::filesystem::path> withoutSelfTargets(const Context& ctx, std::vector<std::filesystem::path> files,
                                                      bool& leftOut) {
    std::vector<std::filesystem::path> kept;
    for (auto& file : files) {
        if (locked::lockedOutputPath(file) == file) {
            ctx.error(file.string() + ": left out: its locked file would be written over the file itself",
                      "copy it under another name and lock the copy");
            leftOut = true;
        } else {
            kept.push_back(std::move(file));
        }
    }
    return kept;
}

void runLock(Context& ctx, const LockOptions& options) {
    bool leftOut = false;
    auto files = withoutSelfTargets(ctx, collectFiles(ctx, options.files), leftOut);
    if (files.empty()) {
        ctx.exitCode = ExitFailure;
        return;
    }
    config::TSysConfigRec settings = lockSettings(options);
    Secret password = readBatchPassword(options.password, LockPasswordPrompt);
    int result = runBatch(ctx, std::move(files), password, settings, locked::LockWorker, options.conflicts);
    ctx.exitCode = result == ExitSuccess && leftOut ? ExitFailure : result;
}

}  // namespace

void registerLockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<LockOptions>();
    auto* command = app.add_subcommand(
        "lock", "Lock files: each FILE becomes FILE-without-extension.kvr beside it; the source stays unchanged");
    command->add_option("FILE", options->files, "Files to lock, in this order (folders are skipped)")
        ->required();
    command->add_option("--encryption", options->encryption,
                        "1: encrypt with AES-128, 0: store unencrypted (default: Kelvora.ini's Encryption, else 1)")
        ->check(CLI::Range(0, 1))
        ->type_name("0|1");
    command->add_option("--compression", options->compression,
                        "0: none, 1: fastest, 2: default, 3: max (default: Kelvora.ini's Compression, else 0)")
        ->check(CLI::Range(0, 3))
        ->type_name("0|1|2|3");
    addPasswordOptions(*command, options->password);
    addConflictOptions(*command, options->conflicts, "locked file");
    command->callback([&ctx, options] { runLock(ctx, *options); });
}

}  // namespace kelvora::cli
