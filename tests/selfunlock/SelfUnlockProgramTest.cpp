// Runs of real self-unlocking programs: built by the library, started as
// processes, restoring without a terminal through --to and the password
// options.

#include "SelfUnlockTestSupport.h"
#include "tests/support/Golden.h"

#include "core/io/FileStream.h"
#include "core/locked/LockedFileTrailer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Password = "s3cret pass";

class SelfUnlockProgram : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(scratch / "tmp");
        writeBytes(passwordFile, std::string(Password) + "\n");
    }

    fs::path build(const std::string& name, const std::string& content, int encryption = 1, int compression = 2) {
        fs::create_directories(scratch / "src");
        writeBytes(scratch / "src" / name, content);
        const auto program = buildProgram(scratch / "src" / name, Password, {encryption, compression, scratch / "tmp"});
        if (!program) throw std::runtime_error("build failed");
        return *program;
    }

    ScratchFolder scratch;
    const fs::path passwordFile = scratch / "password.txt";
};

TEST_F(SelfUnlockProgram, RestoresEveryFormatIntoANewNestedFolderWithSpaces) {
    const std::string stub = readBytes(builtStubPath());
    for (int encryption : {0, 1}) {
        for (int compression : {0, 1, 2, 3}) {
            for (std::size_t size : {std::size_t{0}, std::size_t{50000}}) {
                const std::string label =
                    "e" + std::to_string(encryption) + "c" + std::to_string(compression) + "s" + std::to_string(size);
                SCOPED_TRACE(label);
                const std::string content = sampleContent(size, static_cast<std::uint32_t>(size) + 7);
                const fs::path program = build(label + ".doc", content, encryption, compression);

                const std::string bytes = readBytes(program);
                FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
                const auto trailer = locked::readTrailer(stream);
                EXPECT_EQ(static_cast<std::int64_t>(bytes.size()) - 325 - trailer.BodySize,
                          static_cast<std::int64_t>(stub.size()));
                EXPECT_EQ(bytes.substr(0, stub.size()), stub);

                const fs::path target = scratch / "restored files" / label / "new folder";
                // Half the runs take the password from a file, half from stdin.
                const bool viaFile = (encryption + compression) % 2 == 0;
                const auto run =
                    viaFile ? runProgram(program, {"--to", target.string(), "--password-file", passwordFile.string()})
                            : runProgram(program, {"--to", target.string(), "--password-fd", "0"},
                                         std::string(Password) + "\n");
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(run.out, "Restored " + (target / (label + ".doc")).string() + "\n");
                EXPECT_EQ(listing(target), std::vector<std::string>{label + ".doc"});
                EXPECT_EQ(readBytes(target / (label + ".doc")), content);
            }
        }
    }
}

// The restored name is the program's own name with the carried extension.
TEST_F(SelfUnlockProgram, NamesTheRestoredFileAfterTheProgram) {
    const struct {
        const char* source;
        const char* programName;  // the program renamed to this
        const char* restored;
    } cases[] = {
        {"report.doc", "report.run", "report.doc"},
        {"report.doc", "other.run", "other.doc"},
        {"report.doc", "no extension", "no extension.doc"},
        {"README", "README.run", "README"},
        {"archive.tar.gz", "archive.tar.run", "archive.tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " as " + c.programName);
        const std::string content = sampleContent(3000, 3);
        const fs::path built = build(c.source, content);
        const fs::path folder = scratch / ("run of " + std::string(c.programName));
        fs::create_directory(folder);
        const fs::path program = folder / c.programName;
        fs::rename(built, program);
        // Without --to a script restores into the program's own folder.
        const auto run = runProgram(program, {"--password-file", passwordFile.string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readBytes(folder / c.restored), content);
        std::vector<std::string> expected{c.programName, c.restored};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(folder), expected);
    }
}

TEST_F(SelfUnlockProgram, ReplacesAnExistingFileOfTheRestoredNameOnlyWithOverwrite) {
    const fs::path program = build("notes.txt", "the carried notes");
    const fs::path target = scratch / "out";
    fs::create_directory(target);
    const std::string older = "an older file of the same name, longer than the new one";
    writeBytes(target / "notes.txt", older);
    const std::vector<std::string> args{"--to", target.string(), "--password-file", passwordFile.string()};
    const auto refused = runProgram(program, args);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(readBytes(target / "notes.txt"), older);
    EXPECT_EQ(listing(target), std::vector<std::string>{"notes.txt"});

    std::vector<std::string> overwrite = args;
    overwrite.push_back("--overwrite");
    const auto run = runProgram(program, overwrite);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readBytes(target / "notes.txt"), "the carried notes");
}

TEST_F(SelfUnlockProgram, WrongPasswordExitsAtOnceAndCreatesNothing) {
    const fs::path program = build("plan.doc", sampleContent(5000));
    const fs::path target = scratch / "never" / "made";
    for (const std::string& typed : {std::string("wrong"), std::string(), std::string(Password) + "x"}) {
        const auto run = runProgram(program, {"--to", target.string(), "--password-fd", "0"}, typed + "\n");
        EXPECT_EQ(run.exitCode, 3) << typed;
        EXPECT_EQ(run.err, "Password Error!\n");
        EXPECT_TRUE(run.out.empty());
    }
    EXPECT_FALSE(fs::exists(scratch / "never"));
}

TEST_F(SelfUnlockProgram, RefusesToReplaceItself) {
    // A program named like the file it carries would restore onto itself.
    const std::string content = sampleContent(2000);
    const fs::path built = build("tool.bin", content, 0, 0);
    const fs::path program = scratch / "tool.bin";
    fs::rename(built, program);
    const std::string before = readBytes(program);
    const auto run = runProgram(program, {"--password-file", passwordFile.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("would replace this program itself"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(program), before);
    EXPECT_EQ(listing(scratch.path()), (std::vector<std::string>{"password.txt", "src", "tmp", "tool.bin"}));
}

// Damaged programs, each named after its fault, with the answer it must give.
TEST_F(SelfUnlockProgram, DamagedProgramsRestoreNothing) {
    const std::string content = sampleContent(20000);
    const std::string good = readBytes(build("plan.doc", content, 1, 0));
    const std::string stub = readBytes(builtStubPath());
    auto withBodySize = [&](std::int64_t bodySize) {
        std::string bytes = good;
        for (int i = 0; i < 8; ++i) {
            bytes[bytes.size() - 8 + static_cast<std::size_t>(i)] = static_cast<char>((bodySize >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    std::string zipped = readBytes(build("zipped.doc", content, 0, 2));
    zipped[stub.size() + (zipped.size() - stub.size() - 325) / 2] ^= 0x5A;
    const auto room = static_cast<std::int64_t>(good.size()) - 325;
    const auto realBodySize = room - static_cast<std::int64_t>(stub.size());
    const struct {
        const char* fault;
        std::string bytes;
        int exitCode;
        const char* message;
    } cases[] = {
        {"trailer-cut-off", good.substr(0, good.size() - 100), 4, "carries no file"},
        {"bare-stub", stub, 4, "carries no file"},
        {"body-size-past-start", withBodySize(room + 1), 4, "carries no file"},
        {"body-size-negative", withBodySize(-1), 4, "carries no file"},
        {"body-not-whole-blocks", withBodySize(realBodySize - 1), 1, "damaged"},
        {"body-size-too-short-for-count", withBodySize(5), 1, "damaged"},
        {"compressed-body-corrupted", zipped, 1, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const fs::path program = scratch / (std::string(c.fault) + ".run");
        writeBytes(program, c.bytes);
        fs::permissions(program, fs::perms::owner_all);
        const fs::path target = scratch / "out" / c.fault;
        const auto run = runProgram(program, {"--to", target.string(), "--password-file", passwordFile.string()});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(!fs::exists(target) || listing(target).empty());
    }
}

TEST_F(SelfUnlockProgram, CommandLineMistakesAreUsageErrors) {
    const fs::path program = build("plan.doc", "x");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"--help"}, 0, "Usage: plan.run [--to DIR]"},
        {{"--bogus"}, 2, "unknown argument '--bogus'"},
        {{"--to"}, 2, "--to needs a value"},
        {{"--password-fd", "x"}, 2, "needs a file descriptor number"},
        {{"--password-fd", "0", "--password-file", "f"}, 2, "not both"},
        {{}, 2, "no terminal to ask for the password"},
        {{"--password-file", (scratch / "missing").string()}, 2, "cannot read the password file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto run = runProgram(program, c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE((run.out + run.err).find(c.message), std::string::npos) << run.out << run.err;
    }
    EXPECT_EQ(listing(scratch / "src"), (std::vector<std::string>{"plan.doc", "plan.run"}));
}

TEST_F(SelfUnlockProgram, FolderErrorsAreReportedAsTheDialogueWordsThem) {
    const fs::path program = build("plan.doc", "x");
    writeBytes(scratch / "a file", "not a folder");
    const auto blocked =
        runProgram(program, {"--to", (scratch / "a file" / "sub").string(), "--password-file", passwordFile.string()});
    EXPECT_EQ(blocked.exitCode, 1);
    // The text, then the folder on a line of its own: a real line break.
    EXPECT_NE(blocked.err.find("Input a error directory!\n  " + (scratch / "a file" / "sub").string() + ": "),
              std::string::npos)
        << blocked.err;
    EXPECT_EQ(blocked.err.find("\\x0A"), std::string::npos) << blocked.err;
    const auto empty = runProgram(program, {"--to", "", "--password-file", passwordFile.string()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("Unable to create directory"), std::string::npos) << empty.err;
}

// A carried body that does not decode, or a password source without end,
// fails plainly and restores nothing: not even the new folders that --to
// named, which the failed restore takes away again.
TEST_F(SelfUnlockProgram, DamagedBodiesAndEndlessPasswordsRestoreNothing) {
    const std::string content = sampleContent(50000, 3);
    const fs::path target = scratch / "out" / "new";
    for (int encryption : {0, 1}) {
        const fs::path program = build("cut" + std::to_string(encryption) + ".doc", content, encryption, 2);
        std::string bytes = readBytes(program);
        FileStream stream(program, FileStream::Mode::Read, FileStream::Share::Any);
        locked::LockedFileTrailer trailer = locked::readTrailer(stream);
        stream.close();
        // Keep the stub and the first half of the body (whole cipher blocks
        // after the 8-byte count), then a trailer that says so.
        const std::int64_t bodyStart = static_cast<std::int64_t>(bytes.size()) - 325 - trailer.BodySize;
        const std::int64_t kept = 8 + (trailer.BodySize - 8) / 2 / 16 * 16;
        trailer.BodySize = kept;
        const auto record = trailer.serialize();
        bytes = bytes.substr(0, static_cast<std::size_t>(bodyStart + kept)) + std::string(record.begin(), record.end());
        writeBytes(program, bytes);
        fs::permissions(program, fs::perms::owner_all);
        const auto run = runProgram(program, {"--to", target.string(), "--password-file", passwordFile.string()});
        EXPECT_EQ(run.exitCode, 1) << "Encryption " << encryption << ": " << run.err;
        EXPECT_NE(run.err.find("the carried file is damaged"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(scratch / "out")) << "the folders made for the restore are left behind";
    }
    const fs::path program = build("fine.doc", content);
    const auto endless = runProgram(program, {"--to", target.string(), "--password-file", "/dev/zero"});
    EXPECT_EQ(endless.exitCode, 2) << endless.err;
    EXPECT_FALSE(fs::exists(scratch / "out"));
}

// The carried name reaches the terminal only escaped, and no crash of the
// program leaves a core dump behind, even where the caller allows them.
TEST_F(SelfUnlockProgram, KeepsItsSecretsAndTheTerminalSafe) {
    const fs::path target = scratch / "out";
    const fs::path program = build(
        "e.\x1b]0;x\x07"
        "doc",
        "content");
    const auto run = runProgram(program, {"--to", target.string(), "--password-file", passwordFile.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("e.\\x1B]0;x\\x07doc"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);

    const fs::path fifo = scratch / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // held open, never written
    rlimit saved{};
    ::getrlimit(RLIMIT_CORE, &saved);
    rlimit allowed = saved;
    allowed.rlim_cur = allowed.rlim_max;
    ::setrlimit(RLIMIT_CORE, &allowed);
    const pid_t child =
        startProgram(program, {"--to", target.string(), "--password-file", fifo.string()}, scratch.path());
    ::setrlimit(RLIMIT_CORE, &saved);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream limits("/proc/" + std::to_string(child) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.starts_with("Max core file size")) {
            EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
        }
    }
    ::kill(child, SIGABRT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
}

// Ctrl-C during the restore stops it: no partial and no temporary file.
TEST_F(SelfUnlockProgram, InterruptCancelsTheRestoreAndLeavesNothing) {
    // Zeros compress to almost nothing, so the program is small and the
    // restore writes enough to be caught half way.
    const fs::path source = scratch / "src" / "zeros.img";
    fs::create_directories(source.parent_path());
    {
        FileStream sparse(source, FileStream::Mode::Create);
        sparse.setSize(std::int64_t{128} << 20);
    }
    const auto built = buildProgram(source, Password, {1, 1, scratch / "tmp"});
    ASSERT_TRUE(built);
    fs::remove(source);

    const fs::path target = scratch / "out";
    fs::create_directory(target);
    const pid_t child =
        startProgram(*built, {"--to", target.string(), "--password-file", passwordFile.string()}, scratch.path());
    // Wait until the restore has started writing (into a file that has no
    // name yet, seen among the program's open files), then press Ctrl-C.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto writingIntoTarget = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", error)) {
            if (fs::read_symlink(entry.path(), error).string().starts_with(target.string() + "/")) return true;
        }
        return false;
    };
    while (!writingIntoTarget() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(writingIntoTarget()) << "the restore never started";
    EXPECT_TRUE(listing(target).empty()) << "nothing has a name while it is written";
    ::kill(child, SIGINT);
    EXPECT_EQ(waitExit(child), 130) << readBytes(scratch / "stderr");
    EXPECT_NE(readBytes(scratch / "stderr").find("Cancelled: nothing was restored."), std::string::npos);
    EXPECT_TRUE(listing(target).empty());
}

// Every self-unlocking file carries the program: it stays under 3 MiB.
TEST_F(SelfUnlockProgram, StaysUnderThreeMiB) {
    if (!KELVORA_STUB_STATIC) GTEST_SKIP() << "the sanitizer build links the stub dynamically";
    EXPECT_LT(fs::file_size(builtStubPath()), 3u * 1024u * 1024u);
}

// The program needs nothing from the machine: inside an empty root holding
// only itself and the target folder it still restores.
TEST_F(SelfUnlockProgram, RunsInAnEmptyRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "chroot needs root";
    if (!KELVORA_STUB_STATIC) GTEST_SKIP() << "the sanitizer build links the stub dynamically";
    const std::string content = sampleContent(30000);
    // Encryption 1 carries a V1.1 body, Encryption 2 a Kelvora 2 body.
    for (int encryption : {1, 2}) {
        SCOPED_TRACE(encryption);
        const std::string name = "plan" + std::to_string(encryption);
        const fs::path program = build(name + ".doc", content, encryption);
        const fs::path root = scratch / ("root" + std::to_string(encryption));
        fs::create_directories(root / "out");
        fs::copy_file(program, root / (name + ".run"));
        const auto run = runProgram("/usr/sbin/chroot",
                                    {root.string(), "/" + name + ".run", "--to", "/out/restored", "--password-fd", "0"},
                                    std::string(Password) + "\n");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Restored /out/restored/" + name + ".doc\n");
        EXPECT_EQ(readBytes(root / "out" / "restored" / (name + ".doc")), content);
        EXPECT_EQ(listing(root), (std::vector<std::string>{"out", name + ".run"}));
    }
}

// A Kelvora 2 program: a wrong password is told before anything is made, and
// a changed chunk fails the restore with nothing left behind.
TEST_F(SelfUnlockProgram, StrongProgramsRefuseWrongPasswordsAndDamage) {
    const std::string content = sampleContent(200000);
    const fs::path program = build("plan.doc", content, 2, 0);
    const fs::path wrong = scratch / "wrong";
    writeBytes(wrong, "not the password\n");
    const fs::path target = scratch / "out";
    const auto refused = runProgram(program, {"--to", target.string(), "--password-file", wrong.string()});
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_EQ(refused.err, "Password Error!\n");
    EXPECT_FALSE(fs::exists(target));

    std::string damaged = readBytes(program);
    damaged[damaged.size() - 100000] ^= 0x10;  // inside the body's second chunk
    const fs::path changed = scratch / "src" / "changed.run";
    writeBytes(changed, damaged);
    fs::permissions(changed, fs::perms::owner_all);
    fs::create_directories(target);
    const auto failed = runProgram(changed, {"--to", target.string(), "--password-file", passwordFile.string()});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.err.find("the carried file is damaged (part 2 of 4 fails its authentication check)"),
              std::string::npos)
        << failed.err;
    EXPECT_TRUE(listing(target).empty());

    const auto restored = runProgram(program, {"--to", target.string(), "--password-file", passwordFile.string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(readBytes(target / "plan.doc"), content);
}

// Ctrl-C while a Kelvora 2 program derives its key (a second of work) ends
// it at once with 130, the derivation's process with it, nothing made.
TEST_F(SelfUnlockProgram, InterruptEndsTheKeyDerivation) {
    const fs::path program = build("plan.doc", sampleContent(3000), 2, 0);
    const fs::path wrong = scratch / "wrong";
    writeBytes(wrong, "not the password\n");
    const fs::path target = scratch / "out";
    const pid_t child =
        startProgram(program, {"--to", target.string(), "--password-file", wrong.string()}, scratch.path());
    const auto derivations = [child] {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child) + "/task", error)) {
            std::ifstream list(task.path() / "children");
            for (pid_t pid = 0; list >> pid;)
                found.push_back(pid);
        }
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> started;
    while ((started = derivations()).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(started.empty()) << "no key derivation started";
    ::kill(child, SIGINT);
    EXPECT_EQ(waitExit(child), 130) << readBytes(scratch / "stderr");
    EXPECT_NE(readBytes(scratch / "stderr").find("Cancelled"), std::string::npos) << readBytes(scratch / "stderr");
    for (const pid_t pid : started)
        EXPECT_NE(::kill(pid, 0), 0) << "the key derivation still runs";
    EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace kelvora::testing

namespace kelvora::testing {
namespace {

// The committed tail of a self-unlocking program (body and trailer) behind
// the stub as built now: the stub reads the fixed vector and restores it.
TEST(GoldenSelfUnlock, TheBuiltStubRestoresTheCommittedTail) {
    const auto vectors = goldenVectors(".run-tail");
    ASSERT_EQ(vectors.size(), 1u);
    const GoldenVector& v = vectors.front();
    ScratchFolder scratch;
    const fs::path program = scratch / "golden.run";
    writeBytes(program, readBytes(builtStubPath()) + readBytes(goldenFolder() / v.file));
    fs::permissions(program, fs::perms::owner_all);
    writeBytes(scratch / "password", v.password + "\n");
    const auto run =
        runProgram(program, {"--to", (scratch / "out").string(), "--password-file", (scratch / "password").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readBytes(scratch / "out" / v.content), readBytes(goldenFolder() / v.content));
}

}  // namespace
}  // namespace kelvora::testing
