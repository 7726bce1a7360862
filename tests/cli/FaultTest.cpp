// Hostile and damaged input through the real program: every fault ends with
// a message that says what is wrong, the right exit code, nothing written
// and nothing left behind, and nothing waits forever.

#include "IndependentFormat.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/StrongFormat.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The runner of these tests feeds a child's input while the child runs; a
// child that ends without reading it (here: far more than a pipe holds) must
// leave the test binary alive, with the child's own result.
TEST(Faults, AProgramThatDoesNotReadItsInputLeavesTheRunnerAlive) {
    CliSandbox box;
    const std::string lots(4 * 1024 * 1024, 'x');
    for (int round = 0; round < 3; ++round) {
        const CliRun run = box.run({"--version"}, CliInput{lots, lots.substr(0, 1024)});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("kelvora-cli"), std::string::npos) << run.out;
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
    // A source that sends nothing: SIGTERM cancels the wait. It is sent once
    // the program has opened the FIFO, and so has set up its signal handling
    // (a fixed pause was too short for a sanitized build on a busy machine).
    const pid_t child = box.start({"lock", "--password-file", fifo.path().string(), "a.txt"});
    // Only after the exec: until then the child still holds this process's
    // own descriptor of the FIFO.
    const auto holdsTheFifo = [&] {
        const fs::path proc = "/proc/" + std::to_string(child);
        std::error_code error;
        if (fs::read_symlink(proc / "exe", error).filename() != "kelvora-cli") return false;
        for (const auto& entry : fs::directory_iterator(proc / "fd", error)) {
            std::error_code unreadable;
            if (fs::read_symlink(entry.path(), unreadable) == fifo.path()) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holdsTheFifo() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(holdsTheFifo()) << "the program did not open the FIFO";
    ::kill(child, SIGTERM);
    const CliRun run = finishWithin(box, child, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_EQ(box.listing(), Names{"a.txt"});
}

// A Kelvora 2 header (valid CRC) whose key derivation asks for `memoryKiB`
// and `passes`, followed by a few bytes of a first chunk: the derivation
// runs before anything else is read.
std::string costlyStrongFile(std::uint32_t memoryKiB, std::uint32_t passes) {
    strong::Header header;
    header.kdfParams = {memoryKiB, passes};
    header.salt.fill(7);
    const strong::HeaderBytes bytes = header.serialize();
    return std::string(bytes.view().begin(), bytes.view().end()) + std::string(100, 'x');
}

// The children of a process (the key derivation runs in one).
std::vector<pid_t> childrenOf(pid_t process) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
        std::ifstream list(task.path() / "children");
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    return children;
}

// Ctrl-C or SIGTERM while the key is being derived ends the run at once
// with 130, the derivation's process and its memory with it: whatever the
// header asks for, and also at the default cost with a wrong password.
TEST(Faults, CancelEndsTheKeyDerivationAtOnce) {
    struct Row {
        const char* what;
        std::uint32_t memoryKiB;
        std::uint32_t passes;
        int signalNumber;
    };
    const Row rows[] = {
        {"1 GiB, 64 passes", 1024 * 1024, 64, SIGINT},
        {"4 GiB, one pass", 4u * 1024 * 1024, 1, SIGTERM},
        {"the default cost, a wrong password", 256 * 1024, 3, SIGINT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CliSandbox box;
        box.write("costly.kvr", costlyStrongFile(row.memoryKiB, row.passes));
        const pid_t child = box.start({"unlock", "--password-file", box.passwordFile("not it"), "costly.kvr"});
        std::vector<pid_t> derivations;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((derivations = childrenOf(child)).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(derivations.empty()) << "no key derivation started";
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(child, row.signalNumber);
        // Minutes of work when the signal is ignored; a prompt end otherwise.
        const CliRun run = finishWithin(box, child, std::chrono::seconds(5));
        EXPECT_EQ(run.exitCode, 130) << run.err;
        for (const pid_t derivation : derivations)
            EXPECT_NE(::kill(derivation, 0), 0) << "the key derivation still runs";
        EXPECT_EQ(box.listing(), Names{"costly.kvr"});
    }
}

// What a machine cannot hold is refused before anything starts, with a
// message that names the cost.
TEST(Faults, AKeyDerivationBeyondHalfTheMemoryIsRefused) {
    strong::checkKdfCost({4u * 1024 * 1024, 1}, 8u * 1024 * 1024);
    try {
        strong::checkKdfCost({4u * 1024 * 1024, 2}, 2u * 1024 * 1024);
        ADD_FAILURE() << "4 GiB passed with 2 GiB to spare";
    } catch (const strong::EKdfTooCostly& error) {
        EXPECT_EQ(std::string(error.what()),
                  "its key derivation asks for 4096 MiB of memory (2 passes), more than the 2048 MiB this machine "
                  "can spare (half of its memory)");
    }
    EXPECT_GT(strong::affordableKdfMemoryKiB(), 0u);
}

// A hostile or broken Kelvora.ini: nothing waits or reads without end, the
// command runs with the defaults, and one warning line says what was left
// out, a huge value cut short. A value the lock cannot use is refused with
// a message that names the setting, as the manual says.
TEST(Faults, UnusableSettingsAreIgnoredWithOneWarning) {
    struct Row {
        const char* what;
        std::function<void(const CliSandbox&, const fs::path& ini)> make;
        int exitCode;
        std::string message;
    };
    const auto text = [](std::string content) {
        return [content](const CliSandbox&, const fs::path& ini) { writeBytes(ini, content); };
    };
    const auto link = [](const char* target) {
        return [target](const CliSandbox&, const fs::path& ini) { fs::create_symlink(target, ini); };
    };
    const std::string huge(200000, 'x');
    const std::vector<Row> rows = {
        {"a link to /dev/zero", link("/dev/zero"), 0, "was not read: it is not a regular file; using the defaults"},
        {"a link to /dev/urandom", link("/dev/urandom"), 0, "was not read: it is not a regular file"},
        {"a FIFO", [](const CliSandbox&, const fs::path& ini) { ::mkfifo(ini.c_str(), 0600); }, 0,
         "was not read: it is not a regular file"},
        {"a folder", [](const CliSandbox&, const fs::path& ini) { fs::create_directory(ini); }, 0,
         "was not read: it is not a regular file"},
        {"binary content", text(std::string("[COMMON]\0Encryption=1\n", 23)), 0,
         "was not read: it holds binary data, not text"},
        {"over 1 MiB", text("[COMMON]\n" + std::string(1100000, ';')), 0, "was not read: it is larger than 1 MiB"},
        {"a missing temporary folder", text("[COMMON]\nTempFilePath=/no/such/folder\n"), 0,
         "Kelvora.ini: TempFilePath=\"/no/such/folder\" is not a folder; using "},
        {"a temporary folder that is a file", text("[COMMON]\nTempFilePath=/etc/hostname\n"), 0,
         "TempFilePath=\"/etc/hostname\" is not a folder"},
        {"a key box that is a device", text("[COMMON]\nKeyBoxFile=/dev/null\n"), 0,
         "Kelvora.ini: KeyBoxFile=\"/dev/null\" is not a regular file; using "},
        {"a key box that is a folder", text("[COMMON]\nKeyBoxFile=/tmp\n"), 0,
         "KeyBoxFile=\"/tmp\" is not a regular file"},
        {"an unknown program target", text("[COMMON]\nSelfUnlockTarget=bogus\n"), 0,
         "Kelvora.ini: SelfUnlockTarget=\"bogus\" is neither linux nor windows; using linux"},
        {"a huge value", text("[COMMON]\nTempFilePath=" + huge + "\n"), 0, "...\" (200000 bytes) is not a folder"},
        {"an encryption no reader knows", text("[COMMON]\nEncryption=9\n"), 1,
         "The Encryption setting \"9\" is not supported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CliSandbox box;
        box.write("a.txt", "content");
        const fs::path ini = box.home() / "Kelvora.ini";
        row.make(box, ini);
        const CliRun run = finishWithin(
            box, box.start({"lock", "--password-file", box.passwordFile(Password), "a.txt"}), std::chrono::seconds(20));
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        if (row.exitCode == 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_NE(run.err.find("kelvora-cli: warning: "), std::string::npos) << run.err;
            EXPECT_LT(run.err.size(), 400u) << "a value was echoed whole";
            EXPECT_EQ(box.listing(), (Names{"a.kvr", "a.txt"}));
        }
    }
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
