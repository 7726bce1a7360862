#pragma once

// Runs the real programs (kelvora-cli, the self-unlocking programs) as child
// processes in their own session: no controlling terminal, so a prompt
// cannot open /dev/tty and must fail instead of waiting.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvora::testing {

struct ProgramRun {
    int exitCode = -1;  // 128 + signal when the child died of a signal
    std::string out;
    std::string err;
};

// What to start and where.
struct ProgramSetup {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path workFolder;                              // empty: the test's own
    std::vector<std::pair<std::string, std::string>> environment;  // set in the child
    std::vector<std::string> unset;                                // removed in the child
};

// In a freshly forked child: starts a new session, enters the work folder,
// sets the environment and executes the program (exit 127 when it cannot).
[[noreturn]] void execProgram(const ProgramSetup& setup);

// Runs the program with stdin fed from `stdinText` (and, when given, a pipe
// on file descriptor 3 holding `fd3Text`), captures both outputs and waits.
// The descriptor-3 text must fit a pipe; stdin is fed while the outputs are
// read, so it may be of any size, and a child that does not read it is fine.
ProgramRun runProgram(const ProgramSetup& setup, const std::string& stdinText = {},
                      const std::optional<std::string>& fd3Text = std::nullopt);
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::string& stdinText = {});

// Starts the program without waiting, stdin from /dev/null and the outputs
// into files (an empty path: /dev/null), so that the child never blocks on a
// pipe. waitExit (ChildProcess.h) collects it.
pid_t startProgram(const ProgramSetup& setup, const std::filesystem::path& stdoutFile,
                   const std::filesystem::path& stderrFile);

}  // namespace kelvora::testing
