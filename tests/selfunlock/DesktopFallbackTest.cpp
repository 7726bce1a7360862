// The Linux program started without a terminal (a double click in a file
// manager): in a desktop session without a dialog tool it opens a terminal
// window on itself; with nothing at all it says so and exits non-zero. The
// dialog tool itself (zenity) is driven in tests/selfunlock/zenity_dialogue.sh.

#include "SelfUnlockTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tests/support/ChildProcess.h"

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for the test's children and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_)
            set(name, value);
    }

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

void writeScript(const fs::path& path, const std::string& text) {
    writeBytes(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

class DesktopFallback : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch / "in");
        fs::create_directories(scratch / "bin");
        writeBytes(scratch / "in" / "report.doc", content);
        const auto built = buildProgram(scratch / "in" / "report.doc", "hunter2", {1, 1, scratch / "in"});
        ASSERT_TRUE(built);
        fs::rename(*built, program);
        fs::remove(scratch / "in" / "report.doc");
    }

    ScratchFolder scratch;
    const std::string content = sampleContent(50000, 5);
    const fs::path program = scratch / "in" / "report.run";
};

// A terminal program as x-terminal-emulator: it logs how it was called and
// runs the command after "-e" on the pseudo-terminal the test holds (in a
// session of its own, so that the terminal becomes the command's /dev/tty).
TEST_F(DesktopFallback, WithoutADialogToolItRunsTheDialogueInATerminalWindow) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string slaveName = ::ttyname(slave);
    const fs::path log = scratch / "emulator.log";
    writeScript(scratch / "bin" / "x-terminal-emulator",
                "#!/bin/sh\n"
                "printf '%s\\n' \"$@\" > '" +
                    log.string() +
                    "'\n"
                    "[ \"$1\" = -e ] || exit 64\n"
                    "shift\n"
                    "exec /usr/bin/setsid /bin/sh -c 'exec \"$0\" \"$@\" <\"$FAKE_TTY\" >\"$FAKE_TTY\" 2>&1' \"$@\"\n");

    ScopedEnvironment environment({{"PATH", (scratch / "bin").string()},
                                   {"DISPLAY", ":97"},
                                   {"WAYLAND_DISPLAY", std::nullopt},
                                   {"FAKE_TTY", slaveName}});
    const pid_t child = startProgram(program, {}, scratch.path());
    ::close(slave);

    std::string shown;
    auto waitFor = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shown.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd fd{master, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[1024];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        shown.erase(0, shown.find(text) + text.size());
        return true;
    };
    auto type = [&](const std::string& text) { (void)!::write(master, text.data(), text.size()); };

    ASSERT_TRUE(waitFor("Input Password: ")) << shown;
    type("hunter2\n");
    ASSERT_TRUE(waitFor("Select a Directory: [")) << shown;
    type((scratch / "out").string() + "\n");
    ASSERT_TRUE(waitFor("Restored " + (scratch / "out" / "report.doc").string())) << shown;
    ASSERT_TRUE(waitFor("Press Enter to close this window.")) << shown;
    type("\n");
    EXPECT_EQ(waitExit(child), 0);
    ::close(master);

    EXPECT_EQ(readBytes(scratch / "out" / "report.doc"), content);
    // The program ran itself in the window with a fixed argument list.
    EXPECT_EQ(readBytes(log), "-e\n" + program.string() + "\n--in-terminal\n");
}

TEST_F(DesktopFallback, WithNothingToAskWithItSaysSoAndFails) {
    const fs::path log = scratch / "notify.log";
    struct Case {
        std::optional<std::string> display;
        bool notifySend;
        std::string message;
    };
    const Case cases[] = {
        {":97", true, "neither a dialog tool (zenity, kdialog) nor a terminal program is installed"},
        {":97", false, "neither a dialog tool (zenity, kdialog) nor a terminal program is installed"},
        {std::nullopt, true, "there is no terminal to ask for the password on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + (c.notifySend ? " (notify-send)" : ""));
        fs::remove_all(scratch / "bin");
        fs::create_directories(scratch / "bin");
        fs::remove(log);
        if (c.notifySend)
            writeScript(scratch / "bin" / "notify-send", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.string() + "'\n");
        ScopedEnvironment environment(
            {{"PATH", (scratch / "bin").string()}, {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", std::nullopt}});
        const ProgramRun run = runProgram(program, {});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--password-file"), std::string::npos) << run.err;
        if (c.notifySend && c.display) {
            EXPECT_NE(readBytes(log).find("report.run -Self Unlock\n"), std::string::npos);
            EXPECT_NE(readBytes(log).find(c.message), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(log));
        }
        EXPECT_EQ(listing(scratch / "in"), std::vector<std::string>{"report.run"});
    }
}

// A stand-in zenity that gives an empty password (a wrong one) and then a
// folder, again and again, or that waits in its password dialog as a user
// who walked away would. A logout (SIGHUP), SIGTERM or Ctrl-C ends the
// program at any of those steps with 130, and closes the dialog it was in.
TEST_F(DesktopFallback, ASignalEndsTheDialogueAtAnyStep) {
    const fs::path pids = scratch / "zenity.pids";
    struct Case {
        int signalNumber;
        bool waitsInDialog;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}, {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signalNumber)) + (c.waitsInDialog ? ", in a dialog" : ", looping"));
        fs::remove(pids);
        writeScript(scratch / "bin" / "zenity",
                    "#!/bin/sh\n"
                    "echo $$ >> '" +
                        pids.string() +
                        "'\n"
                        "case \"$1\" in\n"
                        "  --entry) " +
                        std::string(c.waitsInDialog ? "exec sleep 600" : "echo") +
                        " ;;\n"
                        "  --file-selection) echo '" +
                        (scratch / "out").string() +
                        "' ;;\n"
                        "esac\n"
                        "exit 0\n");
        ScopedEnvironment environment({{"PATH", (scratch / "bin").string() + ":/usr/bin:/bin"},
                                       {"DISPLAY", ":97"},
                                       {"WAYLAND_DISPLAY", std::nullopt}});
        const pid_t child = startProgram(program, {}, scratch.path());
        // Wait until the dialogue has asked a few times (or once, when it waits).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const auto dialogsOpened = [&] {
            const std::string text = fs::exists(pids) ? readBytes(pids) : std::string();
            return std::count(text.begin(), text.end(), '\n');
        };
        const long wanted = c.waitsInDialog ? 1 : 6;
        while (dialogsOpened() < wanted && std::chrono::steady_clock::now() < deadline)
            ::usleep(20000);
        ASSERT_GE(dialogsOpened(), wanted);
        ::kill(child, c.signalNumber);
        EXPECT_EQ(waitExit(child), 130);
        // Every dialog it opened is gone.
        const std::string started = readBytes(pids);
        std::istringstream lines(started);
        for (pid_t pid = 0; lines >> pid;) {
            const auto closedBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (::kill(pid, 0) == 0 && std::chrono::steady_clock::now() < closedBy)
                ::usleep(20000);
            EXPECT_NE(::kill(pid, 0), 0) << "dialog " << pid << " is still open";
        }
        EXPECT_EQ(listing(scratch / "in"), std::vector<std::string>{"report.run"});
        EXPECT_FALSE(fs::exists(scratch / "out"));
    }
}

}  // namespace
}  // namespace kelvora::testing
