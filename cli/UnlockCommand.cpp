#include "cli/BatchSession.h"
#include "cli/Commands.h"
#include "cli/PasswordInput.h"

#include "core/config/SysConfig.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/PipeStreams.h"
#include "core/io/ProgressState.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/locked/StrongLocked.h"
#include "core/locked/TempFiles.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"

#include <unistd.h>
#include <algorithm>
#include <functional>
#include <memory>

namespace kelvora::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* StandardInput = "-";
constexpr const char* StandardInputName = "standard input";

struct UnlockOptions : BatchArguments {
    bool toStdout = false;  // --stdout
};

// Whether the file is a Kelvora 2 file or program; a file that cannot be
// read is left to the checks that follow, which name the problem.
bool holdsStrongBody(const fs::path& file) {
    try {
        return locked::probeLockedFile(file).kind == locked::LockedKind::Strong;
    } catch (const Exception&) {
        return false;
    }
}

// The first file is checked before anything is written, as the desktop
// program checks the first selected file: format, then password.
void checkFirstFile(const std::function<locked::LockedFileCheck()>& check, const std::string& shown) {
    locked::LockedFileCheck result;
    try {
        result = check();
    } catch (const EReadError&) {
        // Shorter than a trailer: it cannot be a locked file.
        result = locked::LockedFileCheck::FormatError;
    } catch (const EAESExitError&) {
        throw;  // Ctrl-C during the key derivation: exit 130
    } catch (const Exception& error) {
        throw CliError(ExitFailure, error.what());
    }
    if (result == locked::LockedFileCheck::FormatError) {
        throw CliError(ExitNotLocked, locked::messages::FormatError, shown + " is not a locked file");
    }
    if (result == locked::LockedFileCheck::PasswordError) {
        throw CliError(ExitWrongPassword, locked::messages::PasswordError);
    }
}

Secret unlockPassword(const UnlockOptions& options, bool strong) {
    return readBatchPassword(options.password, strong ? StrongUnlockPasswordPrompt : UnlockPasswordPrompt, strong);
}

// A locked file read from standard input has no name of its own: its
// content is restored in the current folder under the name stored in it
// (its last part only), a folder without the archive's ".tar".
locked::NameBase storedNameHere() {
    const fs::path here = fs::current_path();
    return [here](std::string_view stored) {
        std::string name = locked::namePart(stored.substr(0, stored.find('\0')));
        if (name.empty() || name == "." || name == "..") name = "stdin";
        return here / (locked::withoutExtension(name) + ".kvr");
    };
}

// A Kelvora 2 locked file on standard input, read once, in order.
void runUnlockStrongStream(Context& ctx, const UnlockOptions& options, Stream& input) {
    Secret password = unlockPassword(options, true);
    locked::StrongStreamUnlock locked(input, StandardInputName);
    checkFirstFile([&] { return locked.check(password.str()); }, StandardInputName);
    FdWriter out(STDOUT_FILENO, "standard output");
    const locked::NameBase base = storedNameHere();
    const bool toStdout = options.toStdout;
    ctx.exitCode = runBatch(
        ctx, {StandardInput}, password, config::TSysConfigRec{},
        [&](const fs::path&, locked::BatchContext& context) {
            if (toStdout) return locked.restoreTo(out, context);
            // A pipe has no permissions of its own to follow: only the user may read it.
            locked.restore(base, 0600, context);
        },
        options.conflicts);
}

// unlock -: the first bytes tell the kind. A Kelvora 2 locked file starts
// with its header and streams: the header and password are checked first,
// then chunk after chunk is opened as it arrives and goes on to the output,
// nothing of it kept on disk and only a few chunks in memory. A damaged or
// cut stream ends the run with exit 1; the file restored beside is then
// dropped, while --stdout has had the checked chunks before the damage.
// V1.1 keeps its trailer at the end, so a V1.1 file (or anything else) is
// first read whole into a private file that has no name (in $TMPDIR, gone
// with the process); only locked bytes ever go there.
void runUnlockStandardInput(Context& ctx, const UnlockOptions& options) {
    if (options.files.size() != 1) {
        throw CliError::usage("'-' (standard input) must be the only FILE", "unlock other files in a run of their own");
    }
    if (options.password.fd == STDIN_FILENO) {
        throw CliError::usage("standard input carries the locked file, not the password",
                              "give --password-file FILE or another --password-fd, or type it on the terminal");
    }
    FdReader stdinReader(STDIN_FILENO, StandardInputName);
    PeekReader input(stdinReader);
    if (strong::hasHeaderMagic(input.peek(strong::HeaderMagic.size()))) {
        return runUnlockStrongStream(ctx, options, input);
    }
    std::unique_ptr<FileStream> spool = locked::MakeTempFile(config::TSysConfigRec{});
    // Ctrl-C reaches the copy through the process's progress state.
    copyWithProgress(input, *spool, Stream::UnknownSize, ProgressState::global());
    spool->seek(0);
    bool strong = false;
    try {
        strong = locked::probeLockedFile(*spool).kind == locked::LockedKind::Strong;
    } catch (const Exception&) {
        // Damage: the check below names it.
    }
    spool->seek(0);
    Secret password = unlockPassword(options, strong);
    checkFirstFile([&] { return locked::checkLockedStream(*spool, StandardInputName, password.str()); },
                   StandardInputName);
    FdWriter out(STDOUT_FILENO, "standard output");
    const locked::NameBase base = storedNameHere();
    const bool toStdout = options.toStdout;
    ctx.exitCode = runBatch(
        ctx, {StandardInput}, password, config::TSysConfigRec{},
        [&](const fs::path&, locked::BatchContext& context) {
            spool->seek(0);
            if (toStdout) return locked::unlockToStream(*spool, StandardInputName, out, context);
            locked::restoreLocked(*spool, StandardInputName, base, context);
        },
        options.conflicts);
}

void runUnlock(Context& ctx, const UnlockOptions& options) {
    if (std::find(options.files.begin(), options.files.end(), StandardInput) != options.files.end()) {
        return runUnlockStandardInput(ctx, options);
    }
    auto files = collectFiles(ctx, options.files);
    if (options.toStdout && files.size() != 1) {
        throw CliError::usage("--stdout writes the content of one locked file", "name exactly one FILE");
    }
    // The first file, which is checked below, sets the password's rule:
    // the classic one for V1.1, the Strong one for Kelvora 2.
    const fs::path first = files.front();
    Secret password = unlockPassword(options, holdsStrongBody(first));
    checkFirstFile([&] { return locked::checkLockedFile(first, password.str()); }, first.string());
    // Unlocking takes nothing from the settings: each file's own trailer (or
    // Kelvora 2 header) says how it is decoded, and its body streams straight
    // into the output, with no intermediate file in the temporary folder.
    if (!options.toStdout) {
        ctx.exitCode =
            runBatch(ctx, std::move(files), password, config::TSysConfigRec{}, locked::UnlockWorker, options.conflicts);
        return;
    }
    FdWriter out(STDOUT_FILENO, "standard output");
    ctx.exitCode = runBatch(
        ctx, std::move(files), password, config::TSysConfigRec{},
        [&out](const fs::path& file, locked::BatchContext& context) {
            FileStream locked(file, FileStream::Mode::Read);
            locked::unlockToStream(locked, file, out, context);
        },
        options.conflicts);
}

}  // namespace

void registerUnlockCommand(CLI::App& app, Context& ctx) {
    auto options = std::make_shared<UnlockOptions>();
    auto* command = addBatchCommand(
        app,
        {"unlock",
         "Unlock locked files and self-unlocking programs: each NAME.kvr, NAME.run or NAME.exe is restored beside it "
         "as NAME plus the stored file's extension (a locked folder as the folder NAME). '-' reads a locked file "
         "from standard input and restores it here under its stored name",
         "Locked files to restore, in this order (folders are skipped); '-' for standard input", "file"},
        *options);
    command->add_flag("--stdout", options->toStdout,
                      "Write the content of the one locked FILE to standard output instead (a locked folder as its "
                      "pax archive); nothing else goes there");
    command->callback([&ctx, options] { runUnlock(ctx, *options); });
}

}  // namespace kelvora::cli
