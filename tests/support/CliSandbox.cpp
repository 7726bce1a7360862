/*
 * Gives each sandbox its own folder tree and runs programs in it in three ways. run passes input
 * and returns the finished result; start returns at once, and finish later waits and reads the
 * output files; runOnTerminal plays a dialogue over a pseudo-terminal. All three take program,
 * folder and environment from setup, so a change there reaches every kind of run. start and finish
 * share two fixed output files under the root, so finish one child before starting the next.
 */
#include "tests/support/CliSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace kelvora::testing {

namespace fs = std::filesystem;

CliSandbox::CliSandbox() : CliSandbox("kelvora-cli-test") {}

CliSandbox::CliSandbox(const std::string& prefix) : scratch_(prefix) {
    root_ = scratch_.path();
    work_ = root_ / "work";
    home_ = root_ / "home";
    tmp_ = root_ / "tmp";
    secrets_ = root_ / "secrets";
    // create_directory makes a single level, so the root has to exist by now.
    for (const auto& dir : {work_, home_, tmp_, secrets_})
        fs::create_directory(dir);
}

CliSandbox::~CliSandbox() = default;

ProgramSetup CliSandbox::setup(const std::vector<std::string>& args, const fs::path& program) const {
    return {program.empty() ? fs::path(KELVORA_CLI_PATH) : program,
            args,
            work_,
            {{"KELVORA_HOME", home_.string()}, {"TMPDIR", tmp_.string()}},
            {"XDG_CONFIG_HOME"}};
}

CliRun CliSandbox::run(const std::vector<std::string>& args, const CliInput& input) const {
    return runProgram(setup(args), input.stdinText, input.fd3Text);
}

namespace {

// Reads what the terminal shows until `until` appears at or after `from`
// (or, when empty, until the program closes it), for at most 60 seconds.
// False when the text did not appear.
bool readScreen(int master, std::string& screen, const std::string& until, std::size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        // Looks before reading, because an earlier read may already have brought in the text;
        // waiting for more output first could then last until the deadline.
        if (!until.empty() && screen.find(until, from) != std::string::npos) return true;
        pollfd waiter{master, POLLIN, 0};
        // The short timeout brings a silent program back to the deadline check ten times a second;
        // an interrupted poll simply tries again.
        if (::poll(&waiter, 1, 100) <= 0) continue;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            screen.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EIO: the program has closed the terminal
        }
    }
    // Searches once more, since the deadline may pass just after the read that completed the text.
    // With an empty `until` the result is true even on a timeout.
    return until.empty() || screen.find(until, from) != std::string::npos;
}

// Settings that cannot be read count as echo off.
bool echoOn(int master) {
    termios settings{};
    return ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

}  // namespace

TerminalRun CliSandbox::runOnTerminal(const std::vector<std::string>& args, const std::string& prompt,
                                      const std::string& typed) const {
    return runOnTerminal(args, std::vector<TerminalStep>{{prompt, typed}});
}

TerminalRun CliSandbox::runOnTerminal(const std::vector<std::string>& args,
                                      const std::vector<TerminalStep>& steps) const {
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        // forkpty has made the terminal this process's controlling one;
        // execProgram's setsid() then fails harmlessly, as we lead the session.
        execProgram(setup(args));
    }
    TerminalRun result;
    result.echoAtPrompt = false;
    // The offset in the screen text just past the last prompt matched. If "Password: " is the
    // whole screen and the prompt is "Password:", it becomes 9, so a second identical prompt must
    // start at 9 or later.
    std::size_t seen = 0;
    for (const TerminalStep& step : steps) {
        // Only a prompt shown after the previous answer counts.
        if (!readScreen(master, result.screen, step.prompt, seen)) break;
        seen = result.screen.find(step.prompt, seen) + step.prompt.size();
        // The prompt is written just before echo goes off; typing earlier would
        // be flushed away with the pending input, as a password prompt does.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A program that leaves echo on still gets its answer after five seconds, and echoAtPrompt
        // then records the echo.
        while (echoOn(master) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        result.echoAtPrompt = result.echoAtPrompt || echoOn(master);
        (void)!::write(master, step.typed.data(), step.typed.size());
    }
    // Also reached when a prompt never came. Reading on before waiting matters: a child blocked on
    // a full terminal buffer would not exit, and waitExit has no time limit.
    readScreen(master, result.screen, "", 0);
    result.exitCode = waitExit(child);
    // Asked after the exit, so that it shows the state the program left behind, and before the
    // master is closed, which the query needs.
    result.echoAfter = echoOn(master);
    ::close(master);
    return result;
}

pid_t CliSandbox::start(const std::vector<std::string>& args, const fs::path& program) const {
    return start(args, program, {});
}

pid_t CliSandbox::start(const std::vector<std::string>& args, const fs::path& program,
                        const std::vector<std::pair<std::string, std::string>>& environment) const {
    // The child opens its outputs itself: those of an earlier run must not
    // stand in for outputs it never opened.
    fs::remove(root_ / "stdout");
    fs::remove(root_ / "stderr");
    ProgramSetup how = setup(args, program);
    how.environment.insert(how.environment.end(), environment.begin(), environment.end());
    return startProgram(how, root_ / "stdout", root_ / "stderr");
}

// Waits before reading, so that the files hold all the child wrote.
CliRun CliSandbox::finish(pid_t child) const {
    CliRun result;
    result.exitCode = waitExit(child);
    const auto output = [this](const char* name) {
        return fs::exists(root_ / name) ? readBytes(root_ / name) : std::string();
    };
    result.out = output("stdout");
    result.err = output("stderr");
    return result;
}

std::string CliSandbox::passwordFile(const std::string& content) const {
    // Shared by all sandboxes in the process, so each call gets a new number and earlier password
    // files stay in place.
    static int counter = 0;
    fs::path path = secrets_ / ("password-" + std::to_string(++counter));
    writeBytes(path, content);
    return path.string();
}

fs::path CliSandbox::write(const std::string& name, const std::string& bytes) const {
    fs::path path = work_ / name;
    writeBytes(path, bytes);
    return path;
}

std::string CliSandbox::read(const std::string& name) const {
    return readBytes(work_ / name);
}

std::vector<std::string> CliSandbox::listing(const fs::path& folder) const {
    return testing::listing(folder.empty() ? work_ : folder);
}

// Entries from the temporary folder come back as "tmp/" and the name, those from the work folder
// as full paths. Folders are reported as well as files.
std::vector<std::string> CliSandbox::leftovers() const {
    std::vector<std::string> found;
    for (const auto& name : listing(tmp_))
        found.push_back("tmp/" + name);
    for (const auto& entry : fs::recursive_directory_iterator(work_)) {
        std::string name = entry.path().filename().string();
        auto endsWith = [&name](const std::string& tail) {
            // The size test comes first because the subtraction would wrap for a name shorter than
            // the tail. For "a.tmp" and ".tmp" it compares from position 5 - 4 = 1.
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (name[0] == '.' || endsWith(".tmp") || endsWith(".part")) found.push_back(entry.path().string());
    }
    return found;
}

}  // namespace kelvora::testing
