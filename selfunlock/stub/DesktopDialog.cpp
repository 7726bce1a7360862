/*
 * Puts the program's questions, messages and progress on screen by starting other programs and
 * reading their exit codes and output. A tool is looked up on PATH, started by spawn() with fork
 * and exec, and collected by waitFor(), which turns an interrupt into -1. DialogTool::run() joins
 * these steps for dialogs that give one answer; Progress keeps its child running and feeds it
 * through a pipe until it is destroyed. Runs share only the chosen tool and caption, besides the
 * process-wide cancel signal that the waits consult.
 */
#include "selfunlock/stub/DesktopDialog.h"

#include "core/crypto/StreamCipher.h"
#include "core/terminal/CancelSignal.h"
#include "core/terminal/Terminal.h"
#include "selfunlock/stub/StubMessages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace kelvora::selfunlock {
namespace {

namespace fs = std::filesystem;

// A pid of -1 means that nothing was started. The descriptors have no owner here: whoever receives
// the struct closes them, as run() does for output and Progress for input.
struct Child {
    pid_t pid = -1;
    int input = -1;   // our end of its standard input, when asked for
    int output = -1;  // our end of its standard output, when asked for
};

// Starts `path` with `arguments` (argv[0] is the path). Its standard error
// goes to /dev/null: the tools' toolkit warnings are no concern of the user.
// Only async-signal-safe calls run between fork and exec.
Child spawn(const fs::path& path, const std::vector<std::string>& arguments, bool pipeInput, bool pipeOutput) {
    // Built before the fork, because allocating memory is not async-signal-safe. The pointers
    // borrow from `program` and `arguments`, which both outlive the exec.
    std::vector<char*> argv;
    const std::string program = path.string();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // Close-on-exec drops the child's spare pipe ends, while the dup2 copies stay open. Otherwise
    // the child would hold the write end of its own input and never see it end.
    if (pipeInput && ::pipe2(in, O_CLOEXEC) != 0) return {};
    if (pipeOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        if (pipeInput) ::close(in[0]), ::close(in[1]);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(pipeInput ? in[0] : null, STDIN_FILENO);
        ::dup2(pipeOutput ? out[1] : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Child child;
    child.pid = pid;
    // The parent gives up the child's ends at once. If it kept the write end of the output pipe, a
    // reader here would never reach end of file.
    if (pipeInput) {
        ::close(in[0]);
        child.input = in[1];
    }
    if (pipeOutput) {
        ::close(out[1]);
        child.output = out[0];
    }
    // The child's ends are closed by now even when the fork failed, so just the parent's own
    // remain.
    if (pid < 0) {
        if (child.input >= 0) ::close(child.input);
        if (child.output >= 0) ::close(child.output);
        return {};
    }
    return child;
}

// Closes a dialog the user can no longer answer: SIGINT, SIGTERM or SIGHUP
// reached this program (a logout, Ctrl-C in the terminal that started it).
void closeOnInterrupt(pid_t pid) {
    if (terminal::CancelSignal::raised()) ::kill(pid, SIGTERM);
}

// The child's exit code; -1 when it did not exit by itself, or when an
// interrupt closed it.
int waitFor(pid_t pid) {
    int status = 0;
    // A signal that breaks the wait with EINTR passes a cancel on to the child, then the loop
    // waits again, so the child is still reaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
        closeOnInterrupt(pid);
    }
    // Checked before the status, so a tool that exits with 0 after an interrupt is not taken for a
    // yes.
    if (terminal::CancelSignal::raised()) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<fs::path> findOnPath(const std::string& name) {
    const char* searchPath = std::getenv("PATH");
    std::string_view dirs = searchPath ? searchPath : "";
    while (!dirs.empty()) {
        // With "/usr/bin::bin:/opt/x" the loop looks in /usr/bin and /opt/x and skips the empty
        // entry and "bin". The last entry has no colon, and substr() then takes all that is left.
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        if (dir.starts_with('/')) {
            const fs::path candidate = fs::path(std::string(dir)) / name;
            struct stat info {};
            // stat() follows links, so a link to a program counts. The regular-file test is needed
            // because folders can pass X_OK too.
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool hasGraphicalSession() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // A variable that is set but empty counts as absent.
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::optional<DialogTool> DialogTool::find(std::string caption) {
    if (auto zenity = findOnPath("zenity")) return DialogTool(Kind::Zenity, *zenity, std::move(caption));
    if (auto kdialog = findOnPath("kdialog")) return DialogTool(Kind::KDialog, *kdialog, std::move(caption));
    return std::nullopt;
}

int DialogTool::run(const std::vector<std::string>& arguments, std::string* output) const {
    if (terminal::CancelSignal::raised()) return -1;
    const Child child = spawn(path_, arguments, false, output != nullptr);
    if (child.pid < 0) return -1;
    if (output) {
        output->clear();
        char buffer[512];
        // Reads to end of file before waiting: a tool blocked on a full pipe would never exit, and
        // waitFor() would hang.
        for (;;) {
            const ssize_t n = ::read(child.output, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                closeOnInterrupt(child.pid);
                continue;
            }
            if (n <= 0) break;
            output->append(buffer, static_cast<std::size_t>(n));
        }
        ::close(child.output);
        // "abc\n" has its newline at 3: one byte is wiped and the length becomes 3. The wipe comes
        // first because resize() leaves the old bytes in the buffer.
        if (const auto end = output->find('\n'); end != std::string::npos) {
            crypto::secureWipe(output->data() + end, output->size() - end);
            output->resize(end);
        }
    }
    return waitFor(child.pid);
}

std::optional<std::string> DialogTool::askPassword() const {
    std::string password;
    const int code =
        kind_ == Kind::Zenity
            ? run({"--entry", "--hide-text", "--title=" + caption_, std::string("--text=") + messages::InputPassword},
                  &password)
            : run({"--title", caption_, "--password", messages::InputPassword}, &password);
    // Covers cancel, a failed start and an interrupt alike. An empty password confirmed with OK is
    // still returned, unlike an empty folder in askFolder().
    if (code != 0) {
        crypto::secureWipe(password.data(), password.size());
        return std::nullopt;
    }
    return password;
}

std::optional<std::string> DialogTool::askFolder(const std::string& start) const {
    std::string folder;
    // With a final slash zenity opens the folder itself instead of selecting it inside its parent:
    // "/home/a" becomes "/home/a/", and "/" stays as it is.
    const std::string startSlash = start.ends_with('/') ? start : start + "/";
    const int code = kind_ == Kind::Zenity
                         ? run({"--file-selection", "--directory", std::string("--title=") + messages::SelectDirectory,
                                "--filename=" + startSlash},
                               &folder)
                         : run({"--title", messages::SelectDirectory, "--getexistingdirectory", start}, &folder);
    if (code != 0 || folder.empty()) return std::nullopt;
    return folder;
}

bool DialogTool::askReplace(const fs::path& path, const fs::path& numbered) const {
    const std::string text = messages::replaceInDialog(path.string(), numbered.filename().string());
    if (kind_ == Kind::Zenity) {
        // Just exit code 0 means replace. The other button, a closed window and a failed start all
        // keep both files. Without --no-markup, a "&" or "<" in a path would be parsed as markup.
        return run({"--question", "--no-markup", "--title=" + caption_, "--text=" + text,
                    std::string("--ok-label=") + messages::ReplaceButton,
                    std::string("--cancel-label=") + messages::KeepBothButton, "--default-cancel"},
                   nullptr) == 0;
    }
    return run({"--title", caption_, "--yes-label", messages::ReplaceButton, "--no-label", messages::KeepBothButton,
                "--warningyesno", text},
               nullptr) == 0;
}

void DialogTool::showError(const std::string& text) const {
    if (kind_ == Kind::Zenity) {
        run({"--error", "--no-markup", "--title=" + caption_, "--text=" + text}, nullptr);
    } else {
        run({"--title", caption_, "--error", text}, nullptr);
    }
}

void DialogTool::showInfo(const std::string& text) const {
    if (kind_ == Kind::Zenity) {
        run({"--info", "--no-markup", "--title=" + caption_, "--text=" + text}, nullptr);
    } else {
        run({"--title", caption_, "--msgbox", text}, nullptr);
    }
}

DialogTool::Progress::Progress(const DialogTool& tool) {
    // pid_ and input_ then stay -1, which turns update(), cancelled() and the destructor into
    // no-ops; a failed spawn ends the same way.
    if (tool.kind_ != Kind::Zenity) return;
    const Child child = spawn(tool.path_,
                              {"--progress", "--no-markup", "--title=" + tool.caption_,
                               std::string("--text=") + steps::Decrypting, "--percentage=0", "--auto-close"},
                              true, false);
    pid_ = child.pid;
    input_ = child.input;
}

DialogTool::Progress::~Progress() {
    if (input_ >= 0) ::close(input_);
    // Once cancelled() has reaped the child, its pid may belong to another process, so it must not
    // be signalled.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGTERM);
        waitFor(pid_);
    }
}

void DialogTool::Progress::update(const std::string& step, int percent) {
    if (input_ < 0) return;
    std::string lines;
    // zenity takes a line starting with "#" as the new label and a bare number as the percentage.
    // Going from 41 to 42 within one step sends just "42\n"; an unchanged call sends nothing.
    if (step != step_) lines += "#" + step + "\n";
    // 100 would close the dialog (--auto-close) before the result is known.
    percent = std::min(percent, 99);
    if (percent != percent_) lines += std::to_string(percent) + "\n";
    step_ = step;
    percent_ = percent;
    if (!lines.empty()) terminal::writeText(input_, lines);
}

bool DialogTool::Progress::cancelled() {
    if (pid_ <= 0 || ended_) return ended_;
    int status = 0;
    // WNOHANG returns 0 while the dialog is open, so this can be polled. The call that sees the
    // exit also reaps the child, and ended_ remembers it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    return ended_;
}

std::optional<int> runInTerminalWindow(const fs::path& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {program.string(), "--in-terminal"});
    struct Emulator {
        const char* name;
        std::vector<std::string> run;  // what comes before the command
    };
    // Tried in this order. gnome-terminal needs --wait, since its command otherwise returns before
    // the program in the window has finished and the exit code would be lost.
    const Emulator emulators[] = {
        {"x-terminal-emulator", {"-e"}},
        {"gnome-terminal", {"--wait", "--"}},
        {"konsole", {"-e"}},
        {"xfce4-terminal", {"-x"}},
        {"mate-terminal", {"-x"}},
        {"lxterminal", {"-e"}},
        {"qterminal", {"-e"}},
        {"terminator", {"-x"}},
        {"kitty", {}},
        {"alacritty", {"-e"}},
        {"xterm", {"-e"}},
    };
    for (const Emulator& emulator : emulators) {
        const std::optional<fs::path> path = findOnPath(emulator.name);
        if (!path) continue;
        // For xterm this gives: -e, the program, --in-terminal, then the caller's arguments.
        std::vector<std::string> argv = emulator.run;
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const Child child = spawn(*path, argv, false, false);
        if (child.pid < 0) continue;
        const int code = waitFor(child.pid);
        // 127 is also what spawn()'s child exits with when execv fails. Other codes end the
        // search, including -1 after an interrupt, so a cancel does not open the next terminal.
        if (code == 127) continue;  // it could not be started after all
        return code;
    }
    return std::nullopt;
}

void reportNoDialogue(const std::string& caption, const std::string& text) {
    terminal::writeText(STDERR_FILENO, caption + ": " + text + "\n");
    if (const auto notify = findOnPath("notify-send")) {
        // The "--" keeps a caption or text that starts with "-" from being read as an option.
        const Child child = spawn(*notify, {"--", caption, text}, false, false);
        if (child.pid > 0) waitFor(child.pid);
    }
}

}  // namespace kelvora::selfunlock
