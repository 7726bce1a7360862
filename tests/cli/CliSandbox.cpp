/*
 * Runs the command line program as a real child process in a throwaway folder tree and hands back
 * its exit code and output. A program can be started in three ways: with pipes and a wait for its
 * end, on a pseudo terminal that answers prompts, or in the background with its output going to
 * files, to be collected later by finish. All three end in execCli, which points the program's
 * home and temporary folders into the tree, so the tests can inspect what it leaves there. The
 * file helpers work on the same tree, which the destructor removes.
 */
#include "CliSandbox.h"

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

namespace {

// Runs in the forked child only and never returns. Exit 125 means that the work folder could not
// be entered, 127 that the program could not be started, so neither is mistaken for an ordinary
// result. XDG_CONFIG_HOME is removed so that a value from the tester's environment does not reach
// the program.
[[noreturn]] void execCli(const std::vector<std::string>& args, const fs::path& work, const fs::path& home,
                          const fs::path& tmp) {
    ::setsid();  // no controlling terminal: /dev/tty cannot be opened
    if (::chdir(work.c_str()) != 0) ::_exit(125);
    ::setenv("KELVORA_HOME", home.c_str(), 1);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // execv takes pointers to writable characters, ended by a null pointer. They point into
    // `program` and `copies`, so neither may be changed once its pointers are taken.
    std::vector<char*> argv;
    std::string program = KELVORA_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

}  // namespace

CliSandbox::CliSandbox() {
    // mkdtemp replaces the six X's in this very string, which therefore holds the real path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "kelvora-cli-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    work_ = root_ / "work";
    home_ = root_ / "home";
    tmp_ = root_ / "tmp";
    secrets_ = root_ / "secrets";
    // Password files get a folder beside `work`, so they never appear in listing() or in a
    // comparison of the work folder.
    for (const auto& dir : {work_, home_, tmp_, secrets_})
        fs::create_directory(dir);
}

CliSandbox::~CliSandbox() {
    // The overload with an error code does not throw, as a destructor must not while a failed test
    // unwinds.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

CliRun CliSandbox::run(const std::vector<std::string>& args, const CliInput& input) const {
    // `extra` stays at -1 unless text for fd 3 is given; the child closes only descriptors that
    // are not negative.
    int in[2], out[2], err[2], extra[2] = {-1, -1};
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    if (input.fd3Text && ::pipe(extra) != 0) throw std::runtime_error("pipe failed");
    pid_t child = ::fork();
    if (child == 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        if (input.fd3Text) ::close(extra[1]);
        // Move the fd 3 source out of the way first: a pipe end may sit on 0..3.
        int fd3 = input.fd3Text ? ::fcntl(extra[0], F_DUPFD, 10) : -1;
        // F_DUPFD gives a free descriptor of 10 or above. If out[1] were 0, for example, moving
        // stdin to 0 straight away would destroy it before it became stdout.
        int stdinFd = ::fcntl(in[0], F_DUPFD, 10), stdoutFd = ::fcntl(out[1], F_DUPFD, 10),
            stderrFd = ::fcntl(err[1], F_DUPFD, 10);
        for (int original : {in[0], out[1], err[1], extra[0]}) {
            if (original >= 0) ::close(original);
        }
        moveFd(stdinFd, 0);
        moveFd(stdoutFd, 1);
        moveFd(stderrFd, 2);
        if (fd3 >= 0) moveFd(fd3, 3);
        execCli(args, work_, home_, tmp_);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The text is written whole before any output is read, so it has to fit the pipe. Closing the
    // end afterwards lets the program see the end of the text.
    if (input.fd3Text) {
        ::close(extra[0]);
        (void)!::write(extra[1], input.fd3Text->data(), input.fd3Text->size());
        ::close(extra[1]);
    }
    // Small inputs only: they fit the pipe, so this write never blocks.
    (void)!::write(in[1], input.stdinText.data(), input.stdinText.size());
    ::close(in[1]);
    CliRun result;
    // Read first, wait second: a program that fills a pipe nobody reads would block and never
    // exit.
    drain(out[0], err[0], result.out, result.err);
    result.exitCode = waitExit(child);
    return result;
}

namespace {

// Reads what the terminal shows until `until` appears at or after `from`
// (or, when empty, until the program closes it), for at most 60 seconds.
// False when the text did not appear.
bool readScreen(int master, std::string& screen, const std::string& until, std::size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        if (!until.empty() && screen.find(until, from) != std::string::npos) return true;
        pollfd waiter{master, POLLIN, 0};
        // Nothing to read within 100 ms, or a signal: go round again, so the deadline is checked
        // even while the terminal is silent.
        if (::poll(&waiter, 1, 100) <= 0) continue;
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            screen.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EIO: the program has closed the terminal
        }
    }
    // With an empty `until` this is true even if the time ran out. Otherwise the last search
    // covers text that arrived just as the deadline passed.
    return until.empty() || screen.find(until, from) != std::string::npos;
}

// The master side reports the settings of the terminal the program uses. If they cannot be read,
// echo counts as off.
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
        // execCli's setsid() then fails harmlessly, as we lead the session.
        execCli(args, work_, home_, tmp_);
    }
    TerminalRun result;
    result.echoAtPrompt = false;
    // The end of the last prompt found. If "Password: " is asked twice, the first at 0 sets this
    // to 10, and the second search cannot find the first one again.
    std::size_t seen = 0;
    for (const TerminalStep& step : steps) {
        // Only a prompt shown after the previous answer counts.
        if (!readScreen(master, result.screen, step.prompt, seen)) break;
        seen = result.screen.find(step.prompt, seen) + step.prompt.size();
        // The prompt is written just before echo goes off; typing earlier would
        // be flushed away with the pending input, as a password prompt does.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // A program that never turns echo off is answered after 5 seconds all the same, and
        // echoAtPrompt then records it.
        while (echoOn(master) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Stays true once set: a single prompt with echo on is enough, whichever step it belongs
        // to.
        result.echoAtPrompt = result.echoAtPrompt || echoOn(master);
        (void)!::write(master, step.typed.data(), step.typed.size());
    }
    // Also reached when a prompt never came. The rest of the output is read before the wait, so
    // the program does not block on a full terminal.
    readScreen(master, result.screen, "", 0);
    result.exitCode = waitExit(child);
    // Has to be asked before the master is closed, while the terminal still exists.
    result.echoAfter = echoOn(master);
    ::close(master);
    return result;
}

// Output goes to files, so the caller can do other things without draining pipes. The two files
// are shared by the whole sandbox: call finish before the next start, which empties them.
pid_t CliSandbox::start(const std::vector<std::string>& args) const {
    pid_t child = ::fork();
    if (child == 0) {
        int nullIn = ::open("/dev/null", O_RDONLY);
        int outFd = ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        moveFd(nullIn, 0);
        moveFd(outFd, 1);
        moveFd(errFd, 2);
        execCli(args, work_, home_, tmp_);
    }
    return child;
}

CliRun CliSandbox::finish(pid_t child) const {
    CliRun result;
    // The files are complete only once the program has ended, so the wait comes first.
    result.exitCode = waitExit(child);
    result.out = readBytes(root_ / "stdout");
    result.err = readBytes(root_ / "stderr");
    return result;
}

std::string CliSandbox::passwordFile(const std::string& content) const {
    // Counts across all sandboxes of the test process, so each call gets a new file and earlier
    // ones stay valid.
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

// An empty `folder` means the work folder. Subfolders appear by name without their contents, and
// the names are sorted because the file system gives them in no fixed order.
std::vector<std::string> CliSandbox::listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? work_ : folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Anything in the temporary folder counts as left over. The work folder is searched with its
// subfolders, but only for hidden names and the two endings of unfinished files.
std::vector<std::string> CliSandbox::leftovers() const {
    std::vector<std::string> found;
    for (const auto& name : listing(tmp_))
        found.push_back("tmp/" + name);
    for (const auto& entry : fs::recursive_directory_iterator(work_)) {
        std::string name = entry.path().filename().string();
        // The size is compared first: for "a" and ".part" the subtraction 1 - 5 would wrap round
        // to a huge position.
        auto endsWith = [&name](const std::string& tail) {
            return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
        };
        if (name[0] == '.' || endsWith(".tmp") || endsWith(".part")) found.push_back(entry.path().string());
    }
    return found;
}

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::string bytes(fs::file_size(path), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Fewer bytes than the size asked for a moment ago means that the file shrank meanwhile; a
    // result padded with zeros would mislead the test.
    if (file.gcount() != static_cast<std::streamsize>(bytes.size()))
        throw std::runtime_error("short read " + path.string());
    return bytes;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The same size and seed give the same bytes. About one block in four is 64 random bytes, which
// hardly compress; the others are 16 words, which compress well. The last block may run past
// `size` and is cut off.
std::string mixedContent(std::size_t size, std::uint32_t seed) {
    std::string bytes;
    bytes.reserve(size + 128);
    std::mt19937 random(seed);
    static const char* const words[] = {"lock ", "file ", "password ", "kelvora ", "the ", "of ", "and ", "\n"};
    while (bytes.size() < size) {
        if (random() % 4 == 0) {
            for (int i = 0; i < 64; ++i)
                bytes.push_back(static_cast<char>(random() & 0xFF));
        } else {
            for (int i = 0; i < 16; ++i)
                bytes += words[random() % 8];
        }
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace kelvora::testing
