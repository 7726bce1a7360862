// kelvora-cli crush [--yes] FILE...: overwrite files three times with
// pseudo-random bytes and delete them.

#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "core/terminal/CancelSignal.h"
#include "core/terminal/Terminal.h"

#include "core/io/Errors.h"
#include "core/io/ProgressState.h"
#include "core/locked/LockedErrors.h"
#include "crusher/CrushFolder.h"
#include "crusher/CrushMessages.h"
#include "crusher/CrushRun.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kelvora::cli {

namespace {

// crushWithProgress redraws the bar at most once in this span, so about 20 times a second however
// fast the blocks go by.
constexpr auto BarInterval = std::chrono::milliseconds(50);

struct CrushOptions {
    std::vector<std::string> files;
    bool yes = false;
    bool allLinks = false;
    bool folders = false;
};

// The operands, split: files in the order given, and (with --folders) folders.
struct Targets {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    // Entry i belongs to folders[i]. The contents are gathered once, before the question, and the
    // same entries feed the hard link check, the totals in the question and CrushFolder.
    std::vector<crusher::FolderContents> contents;  // one per folder
};

// Below 1024 the count is exact; from there on it is divided by 1024 until it drops below 1024 or
// the units run out. 1,572,864 bytes become 1536 KiB, then 1.5 MiB.
std::string bytesText(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The test on unit + 1 keeps the index inside the table: at TiB the loop stops, so 5000 TiB is
    // shown as 5000.0 TiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

// Other hard links lose their content with the file: refused as a whole,
// before anything is overwritten, unless --all-links says so.
void refuseSharedFiles(const Targets& targets, const CrushOptions& options) {
    if (options.allLinks) return;
    // A copy, so that the shared files found inside folders can join the named ones and one loop
    // judges both.
    std::vector<std::filesystem::path> files = targets.files;
    for (const crusher::FolderContents& contents : targets.contents)
        files.insert(files.end(), contents.shared.begin(), contents.shared.end());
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
// desktop program skips them (unless --folders), a name given twice counts
// once, and a name that does not exist stops everything before a single
// byte is overwritten.
Targets targetsToCrush(const std::vector<std::string>& operands, const CrushOptions& options, const Context& ctx) {
    Targets targets;
    std::set<std::filesystem::path> seen;
    bool hinted = false;
    for (const auto& operand : operands) {
        // lstat looks at the name itself, so a symbolic link to a folder is not a directory here
        // and is listed with the files; a link whose target is gone still counts as existing.
        struct stat info {};
        if (::lstat(operand.c_str(), &info) != 0) {
            // Saved at once, because building the strings and the exception may change errno.
            const int error = errno;
            throw CliError(ExitFailure, EFOpenError(operand, systemReason(error)).what());
        }
        // The comparison is on the text of the path: a.txt and ./a.txt both become the full path
        // of a.txt, and the second is dropped without a message.
        if (!seen.insert(std::filesystem::absolute(operand).lexically_normal()).second) continue;
        if (!S_ISDIR(info.st_mode)) {
            targets.files.emplace_back(operand);
        } else if (options.folders) {
            try {
                // If this throws, the whole command ends, so the two folder lists never go on with
                // different lengths.
                targets.contents.push_back(crusher::contentsOf(operand));
            } catch (const Exception& error) {
                throw CliError(ExitFailure, error.what(), "nothing was crushed");
            }
            targets.folders.emplace_back(operand);
        } else {
            // Each folder skipped here gets its own warning, but the hint comes only with the
            // first.
            ctx.warning("skipping folder " + operand,
                        hinted ? std::string() : "give --folders to crush folders with everything in them");
            hinted = true;
        }
    }
    // Reached when the operands were all skipped folders: exit 2 instead of a success that crushed
    // nothing.
    if (targets.files.empty() && targets.folders.empty())
        throw CliError::usage(locked::messages::SelectFileFirst,
                              "give the files to crush; folders only with --folders");
    return targets;
}

// One question for the whole run; with folders it says what they hold.
std::string question(const Targets& targets) {
    // Named files alone get the fixed question; the counting below is done only when a folder is
    // among the targets.
    if (targets.folders.empty()) return crusher::messages::ConfirmCrush;
    std::size_t files = targets.files.size();
    std::int64_t bytes = 0;
    for (const auto& file : targets.files) {
        std::error_code ignored;
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(file, ignored));
    }
    for (const crusher::FolderContents& contents : targets.contents) {
        files += contents.files;
        bytes += contents.bytes;
    }
    return crusher::messages::confirmFolders(targets.folders.size(), files, bytesText(bytes));
}

// Returns only on --yes or a yes. No terminal is a usage error (2), a question left without an
// answer counts as a cancel (130), and a no ends with 1; at that point nothing has been
// overwritten.
void confirm(const CrushOptions& options, const Targets& targets) {
    if (options.yes) return;
    const auto terminal = terminal::Terminal::open();
    if (!terminal) throw CliError::usage("no terminal to confirm the crush", "give --yes to crush without asking");
    const std::optional<bool> yes = terminal->askYesNo(question(targets), false);
    if (!yes) throw CliError::cancelled();
    if (!*yes) throw CliError(ExitFailure, "nothing crushed");
}

// Ctrl-C cuts the file in work short (it is still deleted) and ends the
// run: on a terminal, the user means to stop, not to skip one file.
crusher::CrushOutcome crushWithProgress(const Targets& targets, const CrushOptions& options, const Context& ctx) {
    auto& progress = ProgressState::global();
    // The reset stands before the signal check further down, since a cancel request made earlier
    // could be erased by it.
    progress.reset();
    ProgressBar bar(progress, ctx.stderrIsTerminal());
    auto lastDraw = std::chrono::steady_clock::now();
    const auto afterBlock = [&] {
        // Each file starts with the cancel flag cleared; the signal is
        // remembered apart, so pass it on again.
        if (terminal::CancelSignal::raised()) progress.requestCancel();
        const auto now = std::chrono::steady_clock::now();
        if (now - lastDraw >= BarInterval) {
            bar.update();
            lastDraw = now;
        }
    };
    if (terminal::CancelSignal::raised()) progress.requestCancel();
    // Without --all-links the crusher is told to refuse as well, although refuseSharedFiles has
    // already looked: a new link can appear while the question waits for its answer.
    const auto links = options.allLinks ? crusher::OtherLinks::Crush : crusher::OtherLinks::Refuse;
    crusher::CrushOutcome outcome =
        crusher::CrushRun(targets.files, progress, afterBlock, crusher::OnCancel::StopRun, links);
    // Folders start only when the named files ended without failure or cancel, and the next folder
    // only after a good one. Both fields are therefore unset when a round begins and may be
    // overwritten, while crushed has to be added up.
    for (std::size_t i = 0; i < targets.folders.size() && !outcome.failure && !outcome.cancelled; ++i) {
        if (terminal::CancelSignal::raised()) progress.requestCancel();
        const crusher::CrushOutcome folder =
            crusher::CrushFolder(targets.folders[i], targets.contents[i], progress, afterBlock, links);
        outcome.crushed += folder.crushed;
        outcome.cancelled = folder.cancelled;
        outcome.failure = folder.failure;
    }
    bar.clear();
    return outcome;
}

// The order matters: the checks on the operands come first, then the question, then the
// overwriting, so a refusal by the first three steps finds the files still whole. A plain return
// leaves ctx.exitCode as it was.
void runCrush(const CrushOptions& options, const Context& ctx) {
    const Targets targets = targetsToCrush(options.files, options, ctx);
    refuseSharedFiles(targets, options);
    confirm(options, targets);
    const crusher::CrushOutcome outcome = crushWithProgress(targets, options, ctx);
    std::size_t total = targets.files.size();
    for (const crusher::FolderContents& contents : targets.contents)
        total += contents.files;
    // Counts the files not crushed, the failed one included, hence the minus one in the hint. With
    // 5 files, 2 crushed and the third failing, this is 3 and the hint speaks of 2; when the last
    // file fails it is 1 and there is no hint.
    const std::size_t untouched = total - outcome.crushed;
    if (outcome.failure) {
        std::string hint;
        if (untouched > 1) hint = "the " + std::to_string(untouched - 1) + " file(s) after it were left as they were";
        throw CliError(ExitFailure, outcome.failure->message, hint);
    }
    // raised() also catches a signal that came too late for the crusher to act on: the run then
    // ends with 130 even when no file is left.
    if (outcome.cancelled || terminal::CancelSignal::raised()) {
        ctx.note("cancelled: " + std::to_string(outcome.crushed) + " file(s) crushed, " + std::to_string(untouched) +
                 " left as they were");
        throw CliError::cancelled();
    }
}

}  // namespace

void registerCrushCommand(CLI::App& app, Context& ctx) {
    // CLI11 writes into these fields and runs the callback after this function has returned; the
    // lambda's copy of the pointer keeps them alive. ctx is held by reference and must outlive the
    // parsing.
    auto options = std::make_shared<CrushOptions>();
    auto* command = app.add_subcommand(
        "crush", "Overwrite files three times with pseudo-random bytes, then delete them (cannot be undone)");
    command->add_option("FILE", options->files, "The files to crush; folders are skipped unless --folders")->required();
    command->add_flag("--folders", options->folders,
                      "Also crush each FOLDER named with everything in it: its files overwritten and deleted, its "
                      "links (never followed) and folders removed; asks once, saying how many files and bytes");
    command->add_flag("-y,--yes", options->yes, "Do not ask for confirmation");
    command->add_flag("--all-links", options->allLinks,
                      "Also crush files that have other names (hard links); those names lose their content too");
    command->callback([options, &ctx] { runCrush(*options, ctx); });
}

}  // namespace kelvora::cli
