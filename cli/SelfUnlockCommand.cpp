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
    FormatOptions format;
    PasswordOptions password;
    ConflictOptions conflicts;
};

void runSelfUnlock(Context& ctx, const SelfUnlockOptions& options) {
    auto files = collectFiles(ctx, options.files);
    config::TSysConfigRec settings = settingsForRun(options.format);
    // The same question as the lock command's: the password protects the
    // carried file in the same way.
    Secret password = readNewBatchPassword(options.password, LockPasswordPrompt);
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
    addFormatOptions(*command, options->format);
    addPasswordOptions(*command, options->password);
    addConflictOptions(*command, options->conflicts, "program");
    command->callback([&ctx, options] { runSelfUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
