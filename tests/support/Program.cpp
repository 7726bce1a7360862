#include "tests/support/Program.h"

#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace kelvora::testing {

namespace fs = std::filesystem;

void execProgram(const ProgramSetup& setup) {
    ::setsid();
    // An ignored signal stays ignored across exec: give the program the
    // default SIGPIPE that it would have when started from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    if (!setup.workFolder.empty() && ::chdir(setup.workFolder.c_str()) != 0) ::_exit(125);
    for (const auto& [name, value] : setup.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : setup.unset)
        ::unsetenv(name.c_str());
    std::vector<std::string> copies;
    copies.push_back(setup.program.string());
    copies.insert(copies.end(), setup.args.begin(), setup.args.end());
    std::vector<char*> argv;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(setup.program.c_str(), argv.data());
    ::_exit(127);
}

ProgramRun runProgram(const ProgramSetup& setup, const std::string& stdinText,
                      const std::optional<std::string>& fd3Text) {
    // A child that exits before reading its input must not kill the test
    // with SIGPIPE; pump() takes the EPIPE as "the child did not read".
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2], extra[2] = {-1, -1};
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    if (fd3Text && ::pipe(extra) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        if (fd3Text) ::close(extra[1]);
        // Move every end out of the way first: a pipe end may sit on 0..3.
        const int fd3 = fd3Text ? ::fcntl(extra[0], F_DUPFD, 10) : -1;
        const int stdinFd = ::fcntl(in[0], F_DUPFD, 10);
        const int stdoutFd = ::fcntl(out[1], F_DUPFD, 10);
        const int stderrFd = ::fcntl(err[1], F_DUPFD, 10);
        for (int original : {in[0], out[1], err[1], extra[0]}) {
            if (original >= 0) ::close(original);
        }
        moveFd(stdinFd, 0);
        moveFd(stdoutFd, 1);
        moveFd(stderrFd, 2);
        if (fd3 >= 0) moveFd(fd3, 3);
        execProgram(setup);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (fd3Text) {
        ::close(extra[0]);
        // Small enough for the pipe; EPIPE (the child did not read it) is fine.
        (void)!::write(extra[1], fd3Text->data(), fd3Text->size());
        ::close(extra[1]);
    }
    ProgramRun result;
    pump(in[1], stdinText, out[0], err[0], result.out, result.err);
    result.exitCode = waitExit(child);
    return result;
}

ProgramRun runProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& stdinText) {
    return runProgram(ProgramSetup{program, args, {}, {}, {}}, stdinText);
}

pid_t startProgram(const ProgramSetup& setup, const fs::path& stdoutFile, const fs::path& stderrFile) {
    const auto openOutput = [](const fs::path& file) {
        return file.empty() ? ::open("/dev/null", O_WRONLY) : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    };
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        moveFd(::open("/dev/null", O_RDONLY), 0);
        moveFd(openOutput(stdoutFile), 1);
        moveFd(openOutput(stderrFile), 2);
        execProgram(setup);
    }
    return child;
}

}  // namespace kelvora::testing
