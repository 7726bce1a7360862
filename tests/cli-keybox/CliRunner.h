#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvora::testing {

using CliRun = ProgramRun;

inline std::vector<char*> argvOf(std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs kelvora-cli with KELVORA_HOME set to `home`, standard input from
// `input`, and no controlling terminal, as a script runs it.
inline CliRun runCli(const std::filesystem::path& home, std::vector<std::string> args, const std::string& input = {}) {
    return runProgram(ProgramSetup{KELVORA_CLI_PATH, std::move(args), {}, {{"KELVORA_HOME", home.string()}}, {}},
                      input);
}

// Runs kelvora-cli on a new pseudo-terminal that it has as its controlling
// terminal, typing `typed` as the user would (prompts are answered in order),
// and returns everything the terminal showed.
inline CliRun runCliOnTerminal(const std::filesystem::path& home, std::vector<std::string> args,
                               const std::string& typed) {
    args.insert(args.begin(), KELVORA_CLI_PATH);
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::setenv("KELVORA_HOME", home.c_str(), 1);
        ::execv(KELVORA_CLI_PATH, argvOf(args).data());
        ::_exit(127);
    }
    CliRun run;
    std::size_t sent = 0;
    for (;;) {
        // Type one line each time the program has printed a prompt.
        pollfd waiter{master, POLLIN, 0};
        if (::poll(&waiter, 1, 10000) <= 0) break;
        char buffer[512];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        run.out.append(buffer, static_cast<std::size_t>(n));
        if (sent < typed.size() && run.out.back() == ':') {
            // The program turns echo off just after its prompt, flushing what
            // was typed before; type only once that has happened.
            for (int wait = 0; wait < 5000; ++wait) {
                termios settings{};
                if (::tcgetattr(master, &settings) != 0 || !(settings.c_lflag & ECHO)) break;
                ::usleep(1000);
            }
            const std::size_t end = typed.find('\n', sent);
            const std::size_t length = (end == std::string::npos ? typed.size() : end + 1) - sent;
            if (::write(master, typed.data() + sent, length) < 0) break;
            sent += length;
        }
    }
    ::close(master);
    run.exitCode = waitExit(child);
    return run;
}

}  // namespace kelvora::testing
