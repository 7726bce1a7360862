// kelvora-cli self-unlock: runs of the real command, each checking the exit
// code, the message, the programs written and that nothing else is left.

#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* Password = "open sesame";

mode_t processUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Runs a produced program without a terminal; its exit code.
int runProgram(const fs::path& program, const fs::path& target, const std::string& passwordFile) {
    const std::string command = "'" + program.string() + "' --to '" + target.string() + "' --password-file '" +
                                passwordFile + "' >/dev/null 2>&1 </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SelfUnlockCommand, MakesExecutableProgramsThatRestoreTheirFiles) {
    for (const auto& [encryption, compression] : {std::pair{"1", "2"}, {"0", "3"}, {"1", "0"}}) {
        SCOPED_TRACE(std::string("Encryption ") + encryption + ", Compression " + compression);
        CliSandbox box;
        const std::string first = sampleContent(40000, 1);
        const std::string second = sampleContent(100, 2);
        box.write("plan.doc", first);
        box.write("notes", second);
        const std::string passwordFile = box.passwordFile(std::string(Password) + "\n");
        const auto run = box.run({"self-unlock", "--encryption", encryption, "--compression", compression,
                                  "--password-file", passwordFile, "plan.doc", "notes"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(box.listing(), (std::vector<std::string>{"notes", "notes.run", "plan.doc", "plan.run"}));
        EXPECT_TRUE(box.leftovers().empty());
        for (const char* program : {"plan.run", "notes.run"}) {
            const auto mode = static_cast<mode_t>(fs::status(box.work() / program).permissions());
            EXPECT_EQ(mode & 0777, 0755 & ~processUmask()) << program;
        }
        EXPECT_EQ(box.read("plan.doc"), first);

        const fs::path target = box.work() / "restored";
        ASSERT_EQ(runProgram(box.work() / "plan.run", target, passwordFile), 0);
        ASSERT_EQ(runProgram(box.work() / "notes.run", target, passwordFile), 0);
        EXPECT_EQ(readBytes(target / "plan.doc"), first);
        EXPECT_EQ(readBytes(target / "notes"), second);
    }
}

TEST(SelfUnlockCommand, ExistingProgramsAreReplacedOnlyWhenAsked) {
    const struct {
        std::vector<std::string> flags;
        int exitCode;
        std::vector<std::string> listing;
        bool oldKept;
    } cases[] = {
        {{}, 1, {"plan.doc", "plan.run"}, true},
        {{"--overwrite"}, 0, {"plan.doc", "plan.run"}, false},
        {{"--rename"}, 0, {"plan (2).run", "plan.doc", "plan.run"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.empty() ? "no flag" : c.flags.front());
        CliSandbox box;
        box.write("plan.doc", "the carried content");
        box.write("plan.run", "an older program");
        std::vector<std::string> args{"self-unlock", "--password-file", box.passwordFile(Password)};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        args.push_back("plan.doc");
        const auto run = box.run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode != 0) {
            EXPECT_NE(run.err.find("plan.run"), std::string::npos) << run.err;
        }
        EXPECT_EQ(box.listing(), c.listing);
        EXPECT_EQ(box.read("plan.run") == "an older program", c.oldKept);
        EXPECT_TRUE(box.leftovers().empty());
    }
}

TEST(SelfUnlockCommand, RefusesWhatItCannotDoAndLosesNothing) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string password;
        int exitCode;
        const char* message;
    } cases[] = {
        {"a program as source", {"tool.run"}, Password, 1, "tool.run"},
        {"a 17-byte password",
         {"plan.doc"},
         "12345678901234567",
         2,
         "Invoid Length , the length must between 1 and 16"},
        {"an empty password", {"plan.doc"}, "", 2, "Invoid Length , the length must between 1 and 16"},
        {"an unknown compression", {"--compression", "4", "plan.doc"}, Password, 2, "--compression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliSandbox box;
        box.write("tool.run", "a program that must survive");
        box.write("plan.doc", "content");
        std::vector<std::string> args{"self-unlock", "--password-file", box.passwordFile(c.password + "\n")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = box.run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(box.listing(), (std::vector<std::string>{"plan.doc", "tool.run"}));
        EXPECT_EQ(box.read("tool.run"), "a program that must survive");
    }
}

}  // namespace
}  // namespace kelvora::testing

namespace kelvora::testing {
namespace {

// kelvora-cli unlock opens self-unlocking programs for both systems, V1.1
// and Kelvora 2: the carried file comes back beside the program, named
// after it.
TEST(SelfUnlockCommand, UnlockRestoresTheFileAProgramCarries) {
    for (const char* target : {"linux", "windows"}) {
        for (const char* encryption : {"1", "2"}) {
            SCOPED_TRACE(std::string(target) + ", Encryption " + encryption);
            CliSandbox box;
            const std::string content = sampleContent(30000, 3);
            box.write("plan.doc", content);
            const std::string passwordFile = box.passwordFile(Password);
            const auto made = box.run({"self-unlock", "--for", target, "--encryption", encryption, "--compression", "2",
                                       "--password-file", passwordFile, "plan.doc"});
            ASSERT_EQ(made.exitCode, 0) << made.err;
            const std::string program = std::string("plan.") + (target == std::string("linux") ? "run" : "exe");
            // A Windows program starts with the "MZ" of every Windows executable.
            if (target == std::string("windows")) {
                EXPECT_EQ(box.read(program).substr(0, 2), "MZ");
            }
            fs::create_directories(box.work() / "sent");
            fs::rename(box.work() / program, box.work() / "sent" / ("report" + program.substr(4)));

            const auto run = box.run({"unlock", "--password-file", passwordFile, "sent/report" + program.substr(4)});
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(box.read("sent/report.doc"), content);

            const auto wrong = box.run({"unlock", "--password-file", box.passwordFile("not it"),
                                        "sent/report" + program.substr(4), "--overwrite"});
            EXPECT_EQ(wrong.exitCode, 3) << wrong.err;
        }
    }
}

// A program whose trailer is damaged is refused as not a locked file, before
// anything is written.
TEST(SelfUnlockCommand, UnlockRefusesAProgramWithADamagedTrailer) {
    const struct {
        const char* what;
        std::size_t offsetFromEnd;  // of the byte changed
        char value;
    } cases[] = {
        {"magic", 325 - 41, 'X'},      // first byte of "Kelvora:1.1"
        {"kind", 325 - 1, 'Q'},        // "E" becomes "Q"
        {"body size", 8 - 7, '\x7f'},  // top byte of BodySize: far beyond the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CliSandbox box;
        box.write("plan.doc", "carried");
        const std::string passwordFile = box.passwordFile(Password);
        ASSERT_EQ(box.run({"self-unlock", "--password-file", passwordFile, "plan.doc"}).exitCode, 0);
        fs::remove(box.work() / "plan.doc");
        std::string bytes = box.read("plan.run");
        bytes[bytes.size() - c.offsetFromEnd] = c.value;
        box.write("plan.run", bytes);

        const auto run = box.run({"unlock", "--password-file", passwordFile, "plan.run"});
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_NE(run.err.find("is not a locked file"), std::string::npos) << run.err;
        EXPECT_EQ(box.listing(), std::vector<std::string>{"plan.run"});
    }
}

}  // namespace
}  // namespace kelvora::testing
