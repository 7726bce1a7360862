// kelvora-cli: lock, unlock and inspect Kelvora files from a terminal or a script.

#include "cli/Commands.h"
#include "cli/Context.h"
#include "core/terminal/CancelSignal.h"

#include "core/io/Errors.h"
#include "core/io/ProcessSafety.h"
#include "core/io/ProgressState.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <exception>
#include <string>

namespace {

using namespace kelvora::cli;

// Scripts rely on these numbers, so keep the text in step with the Exit constants that the code
// returns.
constexpr const char* ExitCodesFooter =
    "Exit codes:\n"
    "  0    success\n"
    "  1    failure (a file could not be read or written, damaged content, ...)\n"
    "  2    usage error: bad options, no file given, no password source,\n"
    "       password not 1 to 16 bytes (1 to 1024 for Kelvora 2, Encryption 2),\n"
    "       a new password typed differently twice\n"
    "  3    wrong password\n"
    "  4    not a Kelvora locked file\n"
    "  130  cancelled by Ctrl-C or SIGTERM\n"
    "\n"
    "Passwords are never given as arguments: kelvora-cli asks on the terminal,\n"
    "or reads the first line of --password-file FILE or of --password-fd N.";

int reportParseError(const CLI::App& app, const CLI::ParseError& error, const Context& ctx) {
    // --help and --version arrive as parse "errors" with exit code 0.
    if (error.get_exit_code() == 0) return app.exit(error);
    std::string hint = "run '" + std::string(Context::ProgramName) + " --help' for usage";
    // Without arguments, get_subcommands() gives only the commands found on the command line. An
    // error after "unlock" thus points to the help of unlock, and one before any command keeps the
    // general hint.
    for (const CLI::App* command : app.get_subcommands()) {
        hint = "run '" + std::string(Context::ProgramName) + " " + command->get_name() + " --help' for usage";
    }
    ctx.error(error.what(), hint);
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so that no password is in memory while a crash could still write it to disk.
    kelvora::disableCoreDumps();
    // A reader of standard output that stops early (`| head`) must end a
    // run with its own message, not kill it halfway.
    std::signal(SIGPIPE, SIG_IGN);
    Context ctx;
    // Stays alive until main returns, so it covers parsing and the command that runs within it.
    const kelvora::terminal::CancelSignal cancelSignal(kelvora::ProgressState::global());

    CLI::App app{"Kelvora: lock files with a password, unlock them, and keep a key box.", Context::ProgramName};
    app.set_version_flag("--version", std::string(Context::ProgramName) + " " + KELVORA_VERSION);
    // Exactly one command is needed; none at all is a parse error and ends with the usage exit
    // code.
    app.require_subcommand(1);
    app.footer(ExitCodesFooter);

    registerLockCommand(app, ctx);
    registerUnlockCommand(app, ctx);
    registerInfoCommand(app, ctx);
    registerCrushCommand(app, ctx);
    registerKeyboxCommand(app, ctx);
    registerSelfUnlockCommand(app, ctx);
    registerGeneratePasswordCommand(app, ctx);

    // The empty filter selects all registered commands, where a call without arguments would find
    // none before parsing. A command with a footer of its own keeps it.
    for (CLI::App* command : app.get_subcommands({})) {
        if (command->get_footer().empty()) command->footer(ExitCodesFooter);
    }

    try {
        // Runs the chosen command's callback too, so the handlers below also receive errors from
        // the work itself. The specific types stand before std::exception, which would otherwise
        // take parse errors and lose their exit code.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return reportParseError(app, error, ctx);
    } catch (const CliError& error) {
        // An empty message ends the run silently, with the exit code alone.
        if (error.what()[0] != '\0') ctx.error(error.what(), error.hint());
        return error.exitCode();
    } catch (const kelvora::EAESExitError&) {
        return ExitCancelled;
    } catch (const std::exception& error) {
        ctx.error(error.what());
        return ExitFailure;
    }
    // A batch can finish without throwing and still report a failure, so its stored code is
    // returned instead of a plain 0.
    return ctx.exitCode;
}
