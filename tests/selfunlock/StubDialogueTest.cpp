// The dialogue as a person types it: driven through a pseudo-terminal.

#include "SelfUnlockTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

// A child program on the slave side of a pseudo-terminal; the test reads
// what the terminal shows and types into it.
class PtySession {
public:
    explicit PtySession(const fs::path& program) {
        // forkpty gives the child the slave side as its standard streams and controlling terminal,
        // so the program sees a real terminal. It returns 0 in the child and -1 on failure, which
        // started() reports as false.
        child_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            // Reached in the child only. If execl returns, the start failed, and _exit leaves with
            // 127 without running the exit handlers copied from the test process.
            const std::string path = program.string();
            ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PtySession() {
        // Only a session left early, for example by a failed ASSERT, still has a child here:
        // finish() resets child_ to -1, so a process id that was already collected is not
        // signalled.
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    // A copy would hold the same descriptor and process id, and both destructors would close and
    // kill them.
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    bool started() const { return child_ > 0; }

    // Reads until `text` has been shown; false after a timeout or the end.
    bool waitFor(const std::string& text) {
        // One deadline covers the whole wait, so a program that keeps printing other text cannot
        // extend it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The search runs over all collected output from consumed_ on, so a text split between two
        // reads is still found, and an earlier prompt does not satisfy a later wait for the same
        // words.
        while (shown_.find(text, consumed_) == std::string::npos) {
            if (!readSome(deadline)) return false;
        }
        consumed_ = shown_.find(text, consumed_) + text.size();
        return true;
    }

    // The negation makes use of write's result, which a plain cast to void does not do for every
    // compiler. A failed write is not reported here.
    void type(const std::string& text) { (void)!::write(master_, text.data(), text.size()); }

    // Reads to the end of the output and returns the exit code.
    int finish() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The output has to be drained before waiting, since a child can block on a full terminal
        // buffer and then would not exit.
        while (readSome(deadline)) {
        }
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        // Death by a signal is mapped as shells do it: SIGINT, number 2, gives 128 + 2 = 130, the
        // same value as a program that exits with 130 itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& shown() const { return shown_; }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit, so an expired deadline has to end
        // here.
        if (left.count() <= 0) return false;
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO once the child has closed the terminal
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t child_ = -1;
    std::string shown_;
    // Position in shown_ just after the last text found by waitFor; shown_ itself is not trimmed,
    // so shown() still has the whole session.
    std::size_t consumed_ = 0;
};

class StubDialogue : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch / "in" / "my folder");
        writeBytes(scratch / "in" / "report.doc", content);
        // The program is built beside its source and then moved to "my folder", so restoring into
        // the program's own folder does not meet the original report.doc. The space in the folder
        // name also puts a blank into the paths used.
        const auto built = buildProgram(scratch / "in" / "report.doc", "hunter2", {1, 2, scratch / "in"});
        ASSERT_TRUE(built);
        fs::rename(*built, program);
    }

    // Must stay declared before program, whose initializer uses it; members are initialized in
    // order of declaration.
    ScratchFolder scratch;
    const std::string content = sampleContent(70000, 11);
    const fs::path program = scratch / "in" / "my folder" / "report.run";
};

TEST_F(StubDialogue, AsksAgainAfterAWrongPasswordAndKeepsTheOfferedFolder) {
    PtySession session(program);
    ASSERT_TRUE(session.started());
    const std::string folder = program.parent_path().string();
    // The terminal turns each newline the program prints into "\r\n".
    ASSERT_TRUE(session.waitFor("report.run -Self Unlock\r\n"));
    ASSERT_TRUE(session.waitFor("Input Password: "));
    session.type("wrong-one\n");
    ASSERT_TRUE(session.waitFor("Select a Directory: [" + folder + "] "));
    // An empty line accepts the folder shown in brackets. The wrong password is reported only
    // after this answer, and the second round goes from the password straight to the restore.
    session.type("\n");
    ASSERT_TRUE(session.waitFor("Password Error!"));
    ASSERT_TRUE(session.waitFor("Input Password: "));
    session.type("hunter2\n");
    ASSERT_TRUE(session.waitFor("Restored " + (program.parent_path() / "report.doc").string()));
    EXPECT_EQ(session.finish(), 0) << session.shown();

    // Neither password was echoed by the terminal.
    EXPECT_EQ(session.shown().find("hunter2"), std::string::npos) << session.shown();
    EXPECT_EQ(session.shown().find("wrong-one"), std::string::npos) << session.shown();
    EXPECT_EQ(readBytes(program.parent_path() / "report.doc"), content);
    // The exact listing also shows that no temporary file stayed behind.
    EXPECT_EQ(listing(program.parent_path()), (std::vector<std::string>{"report.doc", "report.run"}));
}

TEST_F(StubDialogue, AsksForAnotherFolderWhenOneCannotBeMade) {
    // "blocker" is a regular file, so no folder "blocker/sub" can be made below it.
    writeBytes(scratch / "blocker", "a file where a folder should go");
    PtySession session(program);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Input Password: "));
    session.type("hunter2\n");
    ASSERT_TRUE(session.waitFor("Select a Directory: ["));
    session.type((scratch / "blocker" / "sub").string() + "\n");
    ASSERT_TRUE(session.waitFor("Input a error directory!"));
    ASSERT_TRUE(session.waitFor("Select a Directory: ["));
    // This folder does not exist yet, so the program has to create it. The password typed earlier
    // is still in use, as the test does not type it again.
    session.type((scratch / "typed target").string() + "\n");
    EXPECT_EQ(session.finish(), 0) << session.shown();
    EXPECT_EQ(readBytes(scratch / "typed target" / "report.doc"), content);
}

// An existing file of the output name is never replaced without a "y"; the
// default keeps both. Scripts need --overwrite.
TEST_F(StubDialogue, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const fs::path folder = program.parent_path();
    const struct {
        std::string answer;
        std::vector<std::string> listing;
        const char* restoredName;
    } cases[] = {
        {"\n", {"report (2).doc", "report.doc", "report.run"}, "report (2).doc"},
        {"n\n", {"report (2).doc", "report.doc", "report.run"}, "report (2).doc"},
        {"y\n", {"report.doc", "report.run"}, "report.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("answer " + c.answer);
        // Every round starts from the same state: no second copy, and an edited report.doc. The
        // "y" round replaces that file, and remove does no harm when there is nothing to delete.
        fs::remove(folder / "report (2).doc");
        writeBytes(folder / "report.doc", "the recipient's edited copy");
        PtySession session(program);
        ASSERT_TRUE(session.waitFor("Input Password: "));
        session.type("hunter2\n");
        ASSERT_TRUE(session.waitFor("Select a Directory: ["));
        session.type("\n");
        ASSERT_TRUE(session.waitFor("\"" + (folder / "report.doc").string() + "\" exists already. Replace it?"));
        session.type(c.answer);
        EXPECT_EQ(session.finish(), 0) << session.shown();
        EXPECT_EQ(listing(folder), c.listing);
        EXPECT_EQ(readBytes(folder / c.restoredName), content);
        // When the restored file got the new name, the existing one must still hold its old bytes.
        if (c.restoredName != std::string("report.doc")) {
            EXPECT_EQ(readBytes(folder / "report.doc"), "the recipient's edited copy");
        }
    }

    // The "y" round left the restored content in report.doc; without this rewrite the refusal
    // below could not be told from a replacement.
    writeBytes(folder / "report.doc", "the recipient's edited copy");
    const std::string passwordFile = (scratch / "pw").string();
    writeBytes(passwordFile, "hunter2\n");
    const ProgramRun refused = runProgram(program, {"--password-file", passwordFile});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("exists already; nothing was restored."), std::string::npos) << refused.err;
    EXPECT_EQ(readBytes(folder / "report.doc"), "the recipient's edited copy");
    const ProgramRun replaced = runProgram(program, {"--password-file", passwordFile, "--overwrite"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(readBytes(folder / "report.doc"), content);
}

TEST_F(StubDialogue, CtrlCAtThePromptCancelsWithoutRestoring) {
    PtySession session(program);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Input Password: "));
    // 0x03 is the byte that Ctrl-C sends. No newline follows, so the program must react in the
    // middle of a line.
    session.type("\x03");
    EXPECT_EQ(session.finish(), 130) << session.shown();
    EXPECT_NE(session.shown().find("Cancelled: nothing was restored."), std::string::npos) << session.shown();
    EXPECT_EQ(listing(program.parent_path()), std::vector<std::string>{"report.run"});
}

}  // namespace
}  // namespace kelvora::testing
