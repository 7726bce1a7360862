#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvora::selfunlock {

// The exit codes of both self-unlocking programs (Linux and Windows), shared
// with kelvora-cli where they mean the same.
enum StubExitCode : int {
    ExitRestored = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitWrongPassword = 3,
    ExitNoCarriedFile = 4,
    ExitCancelled = 130,
};

// The command line of a self-unlocking program. Without options it holds a
// dialogue on the terminal; the options let a script restore without one.
// A password is never an argument: it would show in the process list.
struct StubOptions {
    std::optional<std::string> targetFolder;  // --to DIR
    std::optional<std::string> passwordFile;  // --password-file FILE
    std::optional<int> passwordFd;            // --password-fd N
    bool overwrite = false;                   // --overwrite: a script may replace an existing file
    bool inTerminal = false;                  // --in-terminal: started in a terminal window it opened
    bool help = false;

    // Scripts give the password; the dialogue asks for it.
    bool interactive() const noexcept { return !passwordFile && !passwordFd; }
};

// Raised for a command line the stub does not understand; the message says why.
struct UsageError {
    std::string message;
};

// Accepts "--to DIR" and "--to=DIR" (likewise for the other options).
// Raises UsageError.
StubOptions parseStubOptions(const std::vector<std::string>& arguments);

// The --help text for the program called `programName`.
std::string stubUsage(const std::string& programName);

}  // namespace kelvora::selfunlock
