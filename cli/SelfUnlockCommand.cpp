#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/locked/LockWorker.h"
#include "selfunlock/builder/SelfUnlockBuilder.h"

#include <memory>

namespace kelvora::cli {

namespace {

struct SelfUnlockOptions {
    std::vector<std::string> files;
    int encryption = -1;   // -1: the Encryption setting of Kelvora.ini
    int compression = -1;  // -1: the Compression setting of Kelvora.ini
    PasswordOptions password;
    ConflictOptions conflicts;
};

// Kelvora.ini's settings with this run's flags in place of Encryption and
// Compression; a setting no program could read is refused before the
// password is asked.
config::TSysConfigRec selfUnlockSettings(const SelfUnlockOptions& options) {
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

void runSelfUnlock(Context& ctx, const SelfUnlockOptions& options) {
    auto files = collectFiles(ctx, options.files);
    config::TSysConfigRec settings = selfUnlockSettings(options);
    // The same question as the lock command's: the password protects the
    // carried file in the same way.
    Secret password = readBatchPassword(options.password, LockPasswordPrompt);
    ctx.exitCode = runBatch(ctx, std::move(files), password, settings, selfunlock::SelfUnlockWorker, options.conflicts);
}

}  // namespace

void registerSelfUnlockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<SelfUnlockOptions>();
    auto* command = app.add_subcommand(
        "self-unlock",
        "Make self-unlocking programs: each FILE becomes FILE-without-extension.run beside it, a program that "
        "restores FILE on any x86_64 Linux machine after asking for the password; the source stays unchanged");
    command->add_option("FILE", options->files, "Files to pack, in this order (folders are skipped)")->required();
    command
        ->add_option("--encryption", options->encryption,
                     "1: encrypt with AES-128, 0: store unencrypted (default: Kelvora.ini's Encryption, else 1)")
        ->check(CLI::Range(0, 1))
        ->type_name("0|1");
    command
        ->add_option("--compression", options->compression,
                     "0: none, 1: fastest, 2: default, 3: max (default: Kelvora.ini's Compression, else 0)")
        ->check(CLI::Range(0, 3))
        ->type_name("0|1|2|3");
    addPasswordOptions(*command, options->password);
    addConflictOptions(*command, options->conflicts, "program");
    command->callback([&ctx, options] { runSelfUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
