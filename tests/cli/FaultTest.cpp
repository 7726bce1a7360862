// Hostile and damaged input through the real program: every fault ends with
// a message that says what is wrong, the right exit code, nothing written
// and nothing left behind, and nothing waits forever.

#include "IndependentFormat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string Password = "correct horse";

// Waits for a started run at most `limit`; a run still going then is killed
// and reported as hanging (exit code -2).
CliRun finishWithin(const CliSandbox& box, pid_t child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG | WNOWAIT) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            CliRun hung = box.finish(child);
            hung.exitCode = -2;
            return hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return box.finish(child);
}

// A FIFO that this process keeps open for writing and never writes to: a
// password source that sends nothing and never ends.
class SilentFifo {
public:
    explicit SilentFifo(const fs::path& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~SilentFifo() { ::close(fd_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    int fd_ = -1;
};

TEST(Faults, DamagedCompressedBodyIsAnErrorNamingTheFile) {
    const std::string content = sampleContent(60000);
    const std::string packed = zlibCompress(content, 2);
    const std::string cut = packed.substr(0, packed.size() / 2);
    std::string badCheck = packed;
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    const std::string verifier = verifierOf(Password);
    struct Row {
        const char* fault;
        std::string body;
        char encryption;
    };
    const Row rows[] = {
        {"zlib stream cut in half", cut, '0'},
        {"zlib stream cut before its check value", packed.substr(0, packed.size() - 4), '0'},
        {"encrypted, zlib stream cut in half", encryptedPayload(cut, Password), '1'},
        {"nothing but the trailer", "", '0'},
        {"wrong Adler-32", badCheck, '0'},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        CliSandbox box;
        box.write("f.kvr", row.body + trailer('F', row.encryption, '2', verifier, "f.txt",
                                              static_cast<std::int64_t>(row.body.size())));
        const CliRun run = box.run({"unlock", "--password-file", box.passwordFile(Password), "f.kvr"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find((box.work() / "f.kvr").string() + ": the file is damaged"), std::string::npos)
            << run.err;
        EXPECT_EQ(box.listing(), Names{"f.kvr"});
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

TEST(Faults, FilesTooShortForATrailerAreNotLockedFiles) {
    CliSandbox box;
    box.write("good.kvr", lockedFile("hello", Password, 1, 0, "good.txt"));
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{324}}) {
        box.write("short.kvr", std::string(size, 'x'));
        for (const Names& files : {Names{"short.kvr"}, Names{"good.kvr", "short.kvr"}}) {
            Names args = {"unlock", "--overwrite", "--password-file", box.passwordFile(Password)};
            args.insert(args.end(), files.begin(), files.end());
            const CliRun run = box.run(args);
            EXPECT_EQ(run.exitCode, 4) << size << " bytes, " << files.size() << " file(s): " << run.err;
            EXPECT_NE(run.err.find("File format error, is not Kelvora V1.1 files!"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("Stream read error"), std::string::npos) << run.err;
        }
    }
}

TEST(Faults, NothingWaitsForeverOnPipesOrEndlessInput) {
    CliSandbox box;
    box.write("a.txt", "content");
    const SilentFifo fifo(box.tmp() / "fifo");
    struct Row {
        const char* what;
        Names args;
        int exitCode;
        std::string message;
    };
    const Row rows[] = {
        {"info on a FIFO", {"info", fifo.path().string()}, 1, "It is a pipe or socket, not a file."},
        {"password from an endless file",
         {"lock", "--password-file", "/dev/zero", "a.txt"},
         2,
         "has no line end within 4096 bytes"},
    };
    for (const Row& row : rows) {
        const CliRun run = finishWithin(box, box.start(row.args), std::chrono::seconds(20));
        EXPECT_EQ(run.exitCode, row.exitCode) << row.what << ": " << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << row.what << ": " << run.err;
    }
    // A source that sends nothing: SIGTERM cancels the wait.
    const pid_t child = box.start({"lock", "--password-file", fifo.path().string(), "a.txt"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGTERM);
    const CliRun run = finishWithin(box, child, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(box.listing(), Names{"a.txt"});
}

TEST(Faults, PasswordDescriptorOutOfRangeGetsAPlainMessage) {
    CliSandbox box;
    box.write("a.txt", "content");
    const CliRun run = box.run({"lock", "--password-fd", "-1", "a.txt"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("--password-fd: must be an open file descriptor number: 0 or more"), std::string::npos)
        << run.err;
}

// A crash dump would hold the password and plaintext: none is ever written,
// even where the caller allows dumps.
TEST(Faults, NoCoreDumpEvenWhenTheCallerAllowsThem) {
    CliSandbox box;
    box.write("a.txt", "content");
    const SilentFifo fifo(box.tmp() / "fifo");
    rlimit saved{};
    ::getrlimit(RLIMIT_CORE, &saved);
    rlimit allowed = saved;
    allowed.rlim_cur = allowed.rlim_max;
    ::setrlimit(RLIMIT_CORE, &allowed);
    const pid_t child = box.start({"lock", "--password-file", fifo.path().string(), "a.txt"});
    ::setrlimit(RLIMIT_CORE, &saved);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream limits("/proc/" + std::to_string(child) + "/limits");
    std::string line;
    bool sawCoreLimit = false;
    while (std::getline(limits, line)) {
        if (line.starts_with("Max core file size")) {
            sawCoreLimit = true;
            EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sawCoreLimit);
    ::kill(child, SIGABRT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
}

TEST(Faults, NamesFromFilesAreEscapedInMessages) {
    CliSandbox box;
    // The stored name decides the restored file's extension, which every
    // message about the output repeats.
    box.write("evil.kvr", lockedFile("x", Password, 1, 0, "a.\x1b[2Jtxt"));
    box.write("evil.\x1b[2Jtxt", "in the way");
    const CliRun run = box.run({"unlock", "--password-file", box.passwordFile(Password), "evil.kvr"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("evil.\\x1B[2Jtxt"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
}

// Plain outputs, readable without the password, are never more readable
// than their source; an unlocked file follows its locked file.
TEST(Faults, PlainOutputsAreNoMoreReadableThanTheirSource) {
    CliSandbox box;
    const mode_t old = ::umask(022);
    box.write("secret.txt", "private");
    ::chmod((box.work() / "secret.txt").c_str(), 0600);
    struct Row {
        int encryption;
        mode_t locked;
    };
    for (const Row row : {Row{0, 0600}, Row{1, 0644}}) {
        const CliRun lock = box.run({"lock", "--overwrite", "--encryption", std::to_string(row.encryption),
                                     "--password-file", box.passwordFile(Password), "secret.txt"});
        ASSERT_EQ(lock.exitCode, 0) << lock.err;
        EXPECT_EQ(fs::status(box.work() / "secret.kvr").permissions() & fs::perms::all,
                  static_cast<fs::perms>(row.locked))
            << "Encryption " << row.encryption;
    }
    ::chmod((box.work() / "secret.kvr").c_str(), 0640);
    fs::remove(box.work() / "secret.txt");
    const CliRun unlock = box.run({"unlock", "--password-file", box.passwordFile(Password), "secret.kvr"});
    ::umask(old);
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    EXPECT_EQ(fs::status(box.work() / "secret.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0640));
}

}  // namespace
}  // namespace kelvora::testing
