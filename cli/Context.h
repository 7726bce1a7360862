#pragma once

#include <stdexcept>
#include <string>

namespace kelvora::cli {

// The program's exit codes; main.cpp lists them in the --help footer.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitFailure = 1,
    ExitUsage = 2,  // bad command line, no usable input, password of the wrong length
    ExitWrongPassword = 3,
    ExitNotLocked = 4,    // the file is not a Kelvora locked file
    ExitCancelled = 130,  // Ctrl-C (SIGINT) or SIGTERM; 128 + SIGINT as shells report it
};

// Raised by a command to end the run: main prints the message in the
// program's voice ("kelvora-cli: error: ...", then "hint: ..." when given)
// and exits with the code. An empty message prints nothing (a cancel).
class CliError : public std::runtime_error {
public:
    CliError(int exitCode, const std::string& message, std::string hint = {})
        : std::runtime_error(message), exitCode_(exitCode), hint_(std::move(hint)) {}
    int exitCode() const noexcept { return exitCode_; }
    const std::string& hint() const noexcept { return hint_; }

    static CliError usage(const std::string& message, std::string hint = {}) {
        return CliError(ExitUsage, message, std::move(hint));
    }
    static CliError cancelled() { return CliError(ExitCancelled, std::string()); }

private:
    int exitCode_;
    std::string hint_;
};

// What every command shares: the one voice on stderr and the exit code of
// the run. A command either sets exitCode or throws CliError.
class Context {
public:
    static constexpr const char* ProgramName = "kelvora-cli";

    int exitCode = ExitSuccess;

    // "kelvora-cli: error: message" and, when given, "hint: hint".
    void error(const std::string& message, const std::string& hint = {}) const;
    // "kelvora-cli: warning: message": something was left out, the run goes on.
    void warning(const std::string& message, const std::string& hint = {}) const;
    // "kelvora-cli: message": a plain remark (what was written, and so on).
    void note(const std::string& message) const;
    // Whether stderr is a terminal: progress bars only then.
    bool stderrIsTerminal() const;
};

// Loads Kelvora.ini into config::SysConfig and warns, a line each, about
// what it had to ignore (an unusable file or value, replaced by its default).
void loadSettings(const Context& ctx);

}  // namespace kelvora::cli
