#pragma once

// Runs the real kelvora-cli in a sandbox: a fresh work folder, Kelvora home
// (KELVORA_HOME) and temporary folder (TMPDIR) per test, no controlling
// terminal (the child starts its own session), stdout and stderr captured.

#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::testing {

using CliRun = ProgramRun;

// A run on a pseudo-terminal: the program's controlling terminal, with
// stdin, stdout and stderr on it.
struct TerminalRun {
    int exitCode = -1;
    std::string screen;        // everything the program wrote to the terminal
    bool echoAtPrompt = true;  // whether the terminal echoed while the prompt waited
    bool echoAfter = false;    // whether echo was on again after the program ended
};

// One question on the terminal and the answer typed once it has appeared.
struct TerminalStep {
    std::string prompt;
    std::string typed;  // a line, or "\x03" for Ctrl-C
};

struct CliInput {
    std::string stdinText;
    // Written to a pipe that the child sees as file descriptor 3.
    std::optional<std::string> fd3Text;
};

class CliSandbox {
public:
    CliSandbox();
    ~CliSandbox();
    CliSandbox(const CliSandbox&) = delete;
    CliSandbox& operator=(const CliSandbox&) = delete;

    // The folder holding all the others.
    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& work() const { return work_; }
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& tmp() const { return tmp_; }

    // Runs kelvora-cli with the arguments in the work folder and waits.
    CliRun run(const std::vector<std::string>& args, const CliInput& input = {}) const;

    // Starts kelvora-cli (or `program`) without waiting, in the work folder
    // with the same environment; finish() collects it. Output goes to files
    // in the sandbox so that the child never blocks on a pipe; an output the
    // child did not get to open (killed at once) reads as empty.
    pid_t start(const std::vector<std::string>& args, const std::filesystem::path& program = {}) const;
    // The same with more environment variables set in the child (they win
    // over the sandbox's own).
    pid_t start(const std::vector<std::string>& args, const std::filesystem::path& program,
                const std::vector<std::pair<std::string, std::string>>& environment) const;
    CliRun finish(pid_t child) const;

    // Runs kelvora-cli on a new pseudo-terminal; once `prompt` has appeared,
    // types `typed` (a line, or "\x03" for Ctrl-C) and collects the rest.
    TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::string& prompt,
                              const std::string& typed) const;
    // The same with several questions, answered in order; echoAtPrompt
    // tells whether any of them echoed.
    TerminalRun runOnTerminal(const std::vector<std::string>& args, const std::vector<TerminalStep>& steps) const;

    // A password file outside the work folder, holding `content` as given.
    std::string passwordFile(const std::string& content) const;

    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    // The names in a folder, sorted; the work folder by default.
    std::vector<std::string> listing(const std::filesystem::path& folder = {}) const;

    // Temporary or partial files anywhere in the sandbox: everything in the
    // temporary folder, and hidden or ".tmp"/".part" names in the work folder.
    std::vector<std::string> leftovers() const;

protected:
    // A sandbox whose root's name starts with `prefix`.
    explicit CliSandbox(const std::string& prefix);

private:
    ProgramSetup setup(const std::vector<std::string>& args, const std::filesystem::path& program = {}) const;

    TempDir scratch_;  // the root, removed with everything in it
    std::filesystem::path root_, work_, home_, tmp_, secrets_;
};

}  // namespace kelvora::testing
