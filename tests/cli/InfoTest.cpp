// info: what a trailer records, readable, without the password check value.

#include "IndependentFormat.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

namespace kelvora::testing {
namespace {

const std::string Password = "info-password";

// The two files differ in kind, encryption and compression, so a fixed answer could not satisfy
// both.
TEST(Info, ShowsTheTrailerOfLockedFilesAndSelfUnlockingPrograms) {
    CliSandbox box;
    std::string lockedBytes = lockedFile("hello", Password, 1, 2, "report.txt");
    box.write("notes.kvr", lockedBytes);
    // The bytes in front stand where the program would be. Their number is what remains of the
    // file after the body and the 325-byte trailer, hence the 4096 expected below.
    box.write("tool.run", std::string(4096, '\x7f') + lockedFile("hello", Password, 0, 3, "tool-data.bin", 'E'));

    CliRun file = box.run({"info", "notes.kvr"});
    ASSERT_EQ(file.exitCode, 0) << file.err;
    // The lines are matched with their newline, so nothing may follow the value. The restored path
    // joins the locked file's own name, notes, with the extension of the stored report.txt.
    for (const std::string& line : std::vector<std::string>{
             "Kind:         F (locked file)", "Encryption:   1 (AES-128)", "Compression:  2 (Default)",
             "Verifier:     present (32 hexadecimal digits)", "Magic:        Kelvora:1.1", "Stored name:  report.txt",
             "Body size:    " + std::to_string(lockedBytes.size() - 325) + " bytes",
             "Restores to:  " + (box.work() / "notes.txt").string()}) {
        EXPECT_NE(file.out.find(line + "\n"), std::string::npos) << line << "\n" << file.out;
    }
    // The check value is derived from the password: it is never printed.
    EXPECT_EQ(file.out.find(verifierOf(Password)), std::string::npos);

    CliRun program = box.run({"info", "tool.run"});
    ASSERT_EQ(program.exitCode, 0) << program.err;
    for (const std::string& line : std::vector<std::string>{
             "Kind:         E (self-unlocking program)", "Encryption:   0 (none)", "Compression:  3 (Max)",
             "Stored name:  tool-data.bin", "Program:      4096 bytes before the body"}) {
        EXPECT_NE(program.out.find(line + "\n"), std::string::npos) << line << "\n" << program.out;
    }
}

TEST(Info, RefusesWhatIsNotAKelvoraFile) {
    std::string impossibleSize = lockedFile("hello", Password, 1, 0, "a.txt");
    // The body size is the trailer's last eight bytes. With the largest signed value, adding the
    // trailer's 325 in the same type would overflow, so the row also covers the arithmetic of the
    // size check.
    impossibleSize.replace(impossibleSize.size() - 8, 8, le64(INT64_MAX));
    std::string hugeNameLength = lockedFile("hello", Password, 1, 0, "a.txt");
    // Offset 61 is the name's length byte. 0xFF makes it 255, so the zero padding after a.txt
    // counts as part of the name, and info must still succeed.
    hugeNameLength[hugeNameLength.size() - 325 + 61] = '\xff';  // beyond the 255-byte capacity: clamped
    struct Row {
        const char* name;
        std::string bytes;
        int exitCode;
    };
    const std::vector<Row> rows = {
        {"ordinary file", std::string(1000, 'x'), 4},
        {"shorter than a trailer", "tiny", 4},
        {"body size beyond the file", impossibleSize, 4},
        {"name length beyond its field", hugeNameLength, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("f.kvr", row.bytes);
        CliRun run = box.run({"info", "f.kvr"});
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        if (row.exitCode == 4) {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                      "kelvora-cli: error: File format error, is not Kelvora V1.1 files!");
            EXPECT_EQ(run.out, "");
        }
    }
}

// ESC ] 0 ; up to BEL is the sequence that sets a terminal's title, so printing the name raw would
// let a file act on the user's terminal.
TEST(Info, ControlBytesInTheStoredNameAreShownEscaped) {
    CliSandbox box;
    box.write("evil.kvr", lockedFile("x", Password, 1, 0, "a\x1b]0;title\x07.txt"));
    CliRun run = box.run({"info", "evil.kvr"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Stored name:  a\\x1B]0;title\\x07.txt\n"), std::string::npos) << run.out;
    // Looks through all of stdout, not just the name's line.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace kelvora::testing
