// kelvora-cli crush [--yes] FILE...: overwrite files three times with
// pseudo-random bytes and delete them.

#include "cli/CancelSignal.h"
#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "cli/Terminal.h"

#include "core/crypto/ProgressState.h"
#include "core/io/Errors.h"
#include "core/locked/LockedErrors.h"
#include "crusher/CrushMessages.h"
#include "crusher/CrushRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvora::cli {

namespace {

constexpr auto BarInterval = std::chrono::milliseconds(50);

struct CrushOptions {
    std::vector<std::string> files;
    bool yes = false;
    bool allLinks = false;
};

// Other hard links lose their content with the file: refused as a whole,
// before anything is overwritten, unless --all-links says so.
void refuseSharedFiles(const std::vector<std::filesystem::path>& files, const CrushOptions& options) {
    if (options.allLinks) return;
    for (const auto& file : files) {
        const std::size_t others = crusher::otherLinkCount(file);
        if (others == 0) continue;
        throw CliError(ExitFailure,
                       file.string() + ": has " + std::to_string(others) +
                           " other name(s) (hard links) whose content would be destroyed too; nothing crushed",
                       "give --all-links to crush it with all its names");
    }
}

// The operands to crush, in the order given: folders are skipped as the
// desktop program skips them, a name given twice counts once, and a name
// that does not exist stops everything before a single byte is overwritten.
std::vector<std::filesystem::path> filesToCrush(const std::vector<std::string>& operands, const Context& ctx) {
    std::vector<std::filesystem::path> files;
    std::set<std::filesystem::path> seen;
    for (const auto& operand : operands) {
        struct stat info {};
        if (::lstat(operand.c_str(), &info) != 0) {
            const int error = errno;
            throw CliError(ExitFailure, EFOpenError(operand, systemReason(error)).what());
        }
        if (S_ISDIR(info.st_mode)) {
            ctx.warning("skipping folder " + operand);
            continue;
        }
        if (seen.insert(std::filesystem::absolute(operand).lexically_normal()).second) files.emplace_back(operand);
    }
    if (files.empty())
        throw CliError::usage(locked::messages::SelectFileFirst, "give the files to crush; folders are never crushed");
    return files;
}

void confirm(const CrushOptions& options) {
    if (options.yes) return;
    auto terminal = Terminal::open();
    if (!terminal) throw CliError::usage("no terminal to confirm the crush", "give --yes to crush without asking");
    if (!terminal->askYesNo(crusher::messages::ConfirmCrush, false)) throw CliError(ExitFailure, "nothing crushed");
}

// Ctrl-C cuts the file in work short (it is still deleted) and ends the
// run: on a terminal, the user means to stop, not to skip one file.
crusher::CrushOutcome crushWithProgress(const std::vector<std::filesystem::path>& files, const CrushOptions& options,
                                        const Context& ctx) {
    auto& progress = crypto::ProgressState::global();
    progress.reset();
    ProgressBar bar(progress, ctx.stderrIsTerminal());
    auto lastDraw = std::chrono::steady_clock::now();
    const auto afterBlock = [&] {
        // Each file starts with the cancel flag cleared; the signal is
        // remembered apart, so pass it on again.
        if (CancelSignal::raised()) progress.requestCancel();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw >= BarInterval) {
            bar.update();
            lastDraw = now;
        }
    };
    if (CancelSignal::raised()) progress.requestCancel();
    crusher::CrushOutcome outcome =
        crusher::CrushRun(files, progress, afterBlock, crusher::OnCancel::StopRun,
                          options.allLinks ? crusher::OtherLinks::Crush : crusher::OtherLinks::Refuse);
    bar.clear();
    return outcome;
}

void runCrush(const CrushOptions& options, const Context& ctx) {
    const std::vector<std::filesystem::path> files = filesToCrush(options.files, ctx);
    refuseSharedFiles(files, options);
    confirm(options);
    const crusher::CrushOutcome outcome = crushWithProgress(files, options, ctx);
    const std::size_t untouched = files.size() - outcome.crushed;
    if (outcome.failure) {
        std::string hint;
        if (untouched > 1) hint = "the " + std::to_string(untouched - 1) + " file(s) after it were left as they were";
        throw CliError(ExitFailure, outcome.failure->message, hint);
    }
    if (outcome.cancelled || CancelSignal::raised()) {
        ctx.note("cancelled: " + std::to_string(outcome.crushed) + " file(s) crushed, " + std::to_string(untouched) +
                 " left as they were");
        throw CliError::cancelled();
    }
}

}  // namespace

void registerCrushCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<CrushOptions>();
    auto* command = app.add_subcommand(
        "crush", "Overwrite files three times with pseudo-random bytes, then delete them (cannot be undone)");
    command->add_option("FILE", options->files, "The files to crush; folders are skipped")->required();
    command->add_flag("-y,--yes", options->yes, "Do not ask for confirmation");
    command->add_flag("--all-links", options->allLinks,
                      "Also crush files that have other names (hard links); those names lose their content too");
    command->callback([options, &ctx] { runCrush(*options, ctx); });
}

}  // namespace kelvora::cli
