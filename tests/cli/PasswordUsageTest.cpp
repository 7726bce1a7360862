// Where passwords come from, their length rule, and the usage errors: each
// with its exit code, its message in the program's voice, and nothing
// written.

#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Compared whole with standard error, so a changed space, a missing final newline or one extra
// line of output fails the test.
const std::string LengthMessage = "kelvora-cli: error: Invoid Length , the length must between 1 and 16\n";

// Each row locks with its own password source and unlocks with a known one. If the CR or the
// second line were kept, the lock would use another password and the unlock would fail.
TEST(PasswordSources, FileAndDescriptorGiveTheFirstLineWithoutItsEnd) {
    struct Row {
        const char* name;
        std::vector<std::string> lockSource;  // filled with the sandbox's password file where "FILE"
        std::string fileContent;
        std::optional<std::string> fd3;
    };
    const std::vector<Row> rows = {
        {"file, LF", {"--password-file", "FILE"}, "s3cret\nsecond line\n", {}},
        {"file, CR LF", {"--password-file", "FILE"}, "s3cret\r\nsecond line\r\n", {}},
        {"file without line end", {"--password-file", "FILE"}, "s3cret", {}},
        {"descriptor", {"--password-fd", "3"}, "", std::string("s3cret\nrest")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("a.txt", "payload");
        std::vector<std::string> args = {"lock"};
        // The descriptor row has no "FILE", so its empty fileContent is never written to a
        // password file.
        for (const auto& arg : row.lockSource)
            args.push_back(arg == "FILE" ? box.passwordFile(row.fileContent) : arg);
        args.push_back("a.txt");
        CliInput input;
        input.fd3Text = row.fd3;
        CliRun lock = box.run(args, input);
        // A failed ASSERT leaves the whole test, so later rows don't run; the unlock below needs
        // the a.kvr made here.
        ASSERT_EQ(lock.exitCode, 0) << lock.err;
        // With the source gone, the final read can only find what unlock restored.
        fs::remove(box.work() / "a.txt");
        // Unlocking with exactly "s3cret" proves which bytes were taken.
        CliRun unlock = box.run({"unlock", "--password-file", box.passwordFile("s3cret"), "a.kvr"});
        ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
        EXPECT_EQ(box.read("a.txt"), "payload");
    }
}

// The limit counts bytes, not characters, and leaves out the line end: sixteen 'p' plus LF is a
// 17-byte file and passes, while a two-byte letter plus fifteen 'p' is 17 password bytes and
// fails. An empty file and a lone LF both give length 0, which is refused too.
TEST(PasswordSources, LengthMustBeOneToSixteenBytes) {
    struct Row {
        std::string content;
        int exitCode;
    };
    const std::vector<Row> rows = {
        {std::string(16, 'p') + "\n", 0},
        {std::string(17, 'p') + "\n", 2},
        {"\xC3\xA9" + std::string(15, 'p'), 2},  // 16 characters, 17 bytes
        {"", 2},
        {"\n", 2},
    };
    for (const Row& row : rows) {
        // The size includes the LF, so the accepted row is traced as "17 bytes", the same as the
        // two-byte letter's row.
        SCOPED_TRACE(std::to_string(row.content.size()) + " bytes");
        CliSandbox box;
        box.write("a.txt", "x");
        CliRun run = box.run({"lock", "--password-file", box.passwordFile(row.content), "a.txt"});
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        // The accepted row is left out because a successful lock adds its output to the listing.
        if (row.exitCode != 0) {
            EXPECT_EQ(run.err, LengthMessage);
            EXPECT_EQ(box.listing(), Names{"a.txt"});
        }
    }
}

TEST(PasswordSources, WithoutTerminalOrSourceTheRunIsAUsageError) {
    CliSandbox box;
    box.write("a.txt", "x");
    for (const char* command : {"lock", "unlock"}) {
        SCOPED_TRACE(command);
        // A password waits on standard input and descriptor 3 is unset: piped text must not stand
        // in for a terminal. For unlock, a.txt is no locked file, yet the password error is the
        // one expected.
        CliRun run = box.run({command, "a.txt"}, CliInput{"password-on-stdin\n", {}});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err,
                  "kelvora-cli: error: no terminal to ask for the password\n"
                  "hint: give it with --password-file FILE or --password-fd N\n");
        EXPECT_EQ(box.listing(), Names{"a.txt"});
    }
}

TEST(Usage, BadCommandLinesExitTwoWithAMessageAndWriteNothing) {
    struct Row {
        std::vector<std::string> args;
        std::string errPart;
    };
    // Several rows give no password source, which alone would exit with 2, so errPart is what
    // shows that the intended mistake was reported.
    const std::vector<Row> rows = {
        {{}, "A subcommand is required"},
        {{"frobnicate"}, "subcommand"},
        {{"lock"}, "FILE"},
        {{"lock", "--encryption", "3", "a.txt"}, "--encryption"},
        {{"lock", "--compression", "4", "a.txt"}, "--compression"},
        {{"lock", "--overwrite", "--rename", "a.txt"}, "--rename"},
        {{"lock", "--password-file", "PW", "--password-fd", "0", "a.txt"}, "--password-fd"},
        {{"lock", "--password", "secret", "a.txt"}, "--password"},
        {{"lock", "--password-fd", "-1", "a.txt"}, "--password-fd"},
        {{"lock", "--password-file", "PW", "missing.txt"}, "missing.txt: No such file or directory"},
        {{"lock", "--password-file", "PW", "folder"}, "Select a file first, Please"},
        {{"unlock", "--password-file", "PW", "folder"}, "Select a file first, Please"},
        {{"unlock", "--password-file", "/nonexistent/pw", "a.txt"}, "/nonexistent/pw"},
        {{"info"}, "FILE"},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const auto& arg : row.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        CliSandbox box;
        box.write("a.txt", "x");
        fs::create_directory(box.work() / "folder");
        std::vector<std::string> args = row.args;
        // "PW" is swapped in a copy, since the rows are const and the password file belongs to
        // this row's sandbox; the trace above keeps the placeholder.
        for (auto& arg : args) {
            if (arg == "PW") arg = box.passwordFile("password");
        }
        CliRun run = box.run(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("kelvora-cli: error: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(row.errPart), std::string::npos) << run.err;
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(box.listing(), (Names{"a.txt", "folder"}));
    }
}

// One sandbox serves all rows, as none needs an input file: "lock" without FILE is a usage error,
// but "lock --help" succeeds.
TEST(Usage, HelpAndVersionGoToStdoutAndSucceed) {
    CliSandbox box;
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> parts;
    };
    const std::vector<Row> rows = {
        {{"--help"}, {"lock", "unlock", "info", "Exit codes:", "130"}},
        {{"lock", "--help"},
         {"--password-file", "--password-fd", "--overwrite", "--rename", "--compression", "Exit codes:"}},
        {{"unlock", "--help"}, {"--password-file", "--rename", "Exit codes:"}},
        {{"--version"}, {"kelvora-cli 1.1.0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0]);
        CliRun run = box.run(row.args);
        EXPECT_EQ(run.exitCode, 0);
        for (const auto& part : row.parts)
            EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace kelvora::testing
