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

struct LockOptions : BatchArguments {
    FormatOptions format;
};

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
    config::TSysConfigRec settings = settingsForRun(ctx, options.format);
    const bool strong = writesStrongFormat(settings);
    Secret password =
        readNewBatchPassword(options.password, strong ? StrongLockPasswordPrompt : LockPasswordPrompt, strong);
    int result = runBatch(ctx, std::move(files), password, settings, locked::LockWorker, options.conflicts);
    ctx.exitCode = result == ExitSuccess && leftOut ? ExitFailure : result;
}

}  // namespace

void registerLockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<LockOptions>();
    auto* command = addBatchCommand(
        app,
        {"lock", "Lock files: each FILE becomes FILE-without-extension.kvr beside it; the source stays unchanged",
         "Files to lock, in this order (folders are skipped)", "locked file"},
        *options, &options->format);
    command->callback([&ctx, options] { runLock(ctx, *options); });
}

}  // namespace kelvora::cli
