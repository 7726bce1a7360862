// Lock and unlock through the real program: every Encryption/Compression
// combination round trips, the settings file and the flags choose the
// format, and a batch stops at the file that fails, keeping what came before.

#include "IndependentFormat.h"
#include "tests/support/CliSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string Password = "correct horse";

struct Combination {
    int encryption;
    int compression;
};

// Carries one Combination per test; the instantiation below supplies the eight pairs.
class RoundTrip : public ::testing::TestWithParam<Combination> {};

TEST_P(RoundTrip, LocksBesideTheSourceAndRestoresItExactly) {
    const auto [encryption, compression] = GetParam();
    // 0 and 17 bytes cross the cipher's block edge; 40000 crosses the
    // compression stage's 16534-byte chunks.
    for (std::size_t size : {std::size_t{0}, std::size_t{17}, std::size_t{40000}}) {
        SCOPED_TRACE("size " + std::to_string(size));
        CliSandbox box;
        const std::string content = sampleContent(size);
        box.write("notes.txt", content);
        // Both commands read this same file, so they have to treat its final newline alike or the
        // unlock would fail.
        std::string pw = box.passwordFile(Password + "\n");

        CliRun lock = box.run({"lock", "--encryption", std::to_string(encryption), "--compression",
                               std::to_string(compression), "--password-file", pw, "notes.txt"});
        ASSERT_EQ(lock.exitCode, 0) << lock.err;
        EXPECT_EQ(lock.err, "");
        EXPECT_EQ(box.listing(), (Names{"notes.kvr", "notes.txt"}));
        EXPECT_EQ(box.read("notes.txt"), content) << "the source must stay unchanged";
        std::string locked = box.read("notes.kvr");
        // Guards the next line: with a shorter file the unsigned subtraction would wrap round and
        // substr would throw.
        ASSERT_GE(locked.size(), 325u);
        std::string record = locked.substr(locked.size() - 325);
        // Kind, Encryption and Compression are each a length byte of 1 and one character; 0x20 is
        // the length of the verifier, 32 hexadecimal digits.
        std::string head = {
            '\x01', 'F', '\x01', static_cast<char>('0' + encryption), '\x01', static_cast<char>('0' + compression),
            '\x20'};
        EXPECT_EQ(record.substr(0, 7), head);
        if (compression == 0) {
            // An enciphered body is the 8-byte length plus whole blocks: 0 bytes give 8, 17 give
            // 40 and 40000 give 40008. Compressed sizes are not predicted, as they depend on zlib.
            std::size_t body = encryption == 1 ? 8 + (size + 15) / 16 * 16 : size;
            EXPECT_EQ(locked.size(), body + 325);
        }

        // Moves the source out of the way, so that the notes.txt read after unlocking can only be
        // the restored one.
        fs::rename(box.work() / "notes.txt", box.work() / "original");
        CliRun unlock = box.run({"unlock", "--password-file", pw, "notes.kvr"});
        ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
        EXPECT_EQ(unlock.err, "");
        EXPECT_EQ(box.read("notes.txt"), content);
        EXPECT_EQ(box.read("notes.kvr"), locked) << "unlocking never changes the locked file";
        EXPECT_EQ(box.listing(), (Names{"notes.kvr", "notes.txt", "original"}));
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RoundTrip,
                         ::testing::Values(Combination{0, 0}, Combination{0, 1}, Combination{0, 2}, Combination{0, 3},
                                           Combination{1, 0}, Combination{1, 1}, Combination{1, 2}, Combination{1, 3}),
                         [](const auto& param) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so the result reads like Encryption1Compression2.
                             return "Encryption" + std::to_string(param.param.encryption) + "Compression" +
                                    std::to_string(param.param.compression);
                         });

// The order of precedence is flag, then Kelvora.ini, then the built-in choice. A flag replaces
// just its own setting: with 0 and 3 in the file, --encryption 1 gives "13", keeping the 3. The
// second row also shows that section and key names are matched in any letter case.
TEST(LockSettings, KelvoraIniChoosesTheFormatAndFlagsOverrideItForOneRun) {
    struct Row {
        std::string ini;  // empty: no Kelvora.ini at all
        std::vector<std::string> flags;
        std::string expected;  // the trailer's Encryption and Compression
    };
    const std::vector<Row> rows = {
        {"", {}, "10"},
        {"[common]\nencryption=0\nCOMPRESSION=3\n", {}, "03"},
        {"[COMMON]\nEncryption=0\nCompression=3\n", {"--encryption", "1"}, "13"},
        {"[COMMON]\nEncryption=0\nCompression=3\n", {"--compression", "0"}, "00"},
        // A setting no reader understands is overridden by the flag.
        {"[COMMON]\nCompression=7\n", {"--compression", "2"}, "12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini + " " + (row.flags.empty() ? "" : row.flags[0]));
        CliSandbox box;
        // The first row leaves the file out altogether, which is how the built-in "10" is reached.
        if (!row.ini.empty()) writeBytes(box.home() / "Kelvora.ini", row.ini);
        box.write("a.txt", "settings");
        std::vector<std::string> args = {"lock", "--password-file", box.passwordFile(Password)};
        args.insert(args.end(), row.flags.begin(), row.flags.end());
        args.push_back("a.txt");
        CliRun run = box.run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string locked = box.read("a.kvr");
        std::string record = locked.substr(locked.size() - 325);
        // Offsets 3 and 5 hold the characters of the second and third fields, after their length
        // bytes at 2 and 4.
        EXPECT_EQ(std::string({record[3], record[5]}), row.expected);
    }
}

// The same setting passes when a flag overrides it; here nothing does. It ends with exit code 1,
// the message names the settings file, and the listing shows that no locked file was started.
TEST(LockSettings, AnUnusableSettingIsRefusedBeforeAnythingIsWritten) {
    CliSandbox box;
    writeBytes(box.home() / "Kelvora.ini", "[COMMON]\nCompression=7\n");
    box.write("a.txt", "x");
    CliRun run = box.run({"lock", "--password-file", box.passwordFile(Password), "a.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("kelvora-cli: error: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Kelvora.ini"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("hint: "), std::string::npos) << run.err;
    EXPECT_EQ(box.listing(), Names{"a.txt"});
}

TEST(LockBatch, LocksEveryFileInTheGivenOrderAndSkipsFolders) {
    CliSandbox box;
    box.write("one.txt", "first");
    box.write("two.doc", "second");
    box.write("three", "third");
    fs::create_directory(box.work() / "folder.d");
    std::string pw = box.passwordFile(Password);
    // The folder stands between files on purpose: the two names after it must still be locked, and
    // the exit code stays 0.
    CliRun lock = box.run({"lock", "--password-file", pw, "one.txt", "folder.d", "two.doc", "three"});
    ASSERT_EQ(lock.exitCode, 0) << lock.err;
    // Compared as a whole, so any further message on stderr would fail the test.
    EXPECT_EQ(lock.err,
              "kelvora-cli: warning: folder.d: is a folder, skipped\nhint: give --folders to lock each folder into "
              "one file\n");
    EXPECT_EQ(box.listing(), (Names{"folder.d", "one.kvr", "one.txt", "three", "three.kvr", "two.doc", "two.kvr"}));
    // Each locked file restores under its own name with its source's extension.
    for (const char* name : {"one.txt", "two.doc", "three"})
        fs::remove(box.work() / name);
    CliRun unlock = box.run({"unlock", "--password-file", pw, "one.kvr", "two.kvr", "three.kvr"});
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    EXPECT_EQ(box.read("one.txt"), "first");
    EXPECT_EQ(box.read("two.doc"), "second");
    EXPECT_EQ(box.read("three"), "third");
}

// The third of four files has another password. The fourth would open with the given one, so the
// absence of d.txt below shows that the batch really stopped and did not just skip c.kvr.
TEST(UnlockBatch, WrongPasswordForALaterFileEndsTheBatchThere) {
    CliSandbox box;
    std::string first = box.passwordFile("first password");
    std::string other = box.passwordFile("other password");
    box.write("a.txt", "A");
    box.write("b.txt", "B");
    box.write("c.txt", "C");
    box.write("d.txt", "D");
    ASSERT_EQ(box.run({"lock", "--password-file", first, "a.txt", "b.txt", "d.txt"}).exitCode, 0);
    ASSERT_EQ(box.run({"lock", "--password-file", other, "c.txt"}).exitCode, 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        fs::remove(box.work() / name);

    CliRun run = box.run({"unlock", "--password-file", first, "a.kvr", "b.kvr", "c.kvr", "d.kvr"});
    EXPECT_EQ(run.exitCode, 3);
    // The full path in brackets tells the user which file of the batch the password did not fit.
    EXPECT_EQ(run.err, "kelvora-cli: error: Password Error! [" + (box.work() / "c.kvr").string() + "]\n");
    EXPECT_EQ(box.read("a.txt"), "A");
    EXPECT_EQ(box.read("b.txt"), "B");
    EXPECT_EQ(box.listing(), (Names{"a.kvr", "a.txt", "b.kvr", "b.txt", "c.kvr", "d.kvr"}));
    EXPECT_EQ(box.leftovers(), Names{});
}

TEST(UnlockBatch, AFailureNamesTheFileAndWhyAndKeepsEarlierOutputs) {
    CliSandbox box;
    std::string pw = box.passwordFile(Password);
    // The two contents come from different seeds, so restoring one file's bytes under the other's
    // name would be noticed.
    box.write("good.txt", sampleContent(1000, 5));
    box.write("bad.txt", sampleContent(1000, 6));
    ASSERT_EQ(box.run({"lock", "--encryption", "1", "--compression", "0", "--password-file", pw, "good.txt", "bad.txt"})
                  .exitCode,
              0);
    // One byte cut out of the body: its cipher blocks no longer fill whole blocks.
    std::string bad = box.read("bad.kvr");
    // 1000 bytes make a body of 8 + 1008, and the cut leaves 1007 cipher bytes, one short of 63
    // blocks. Position 100 lies in the body, so the verifier in the trailer still matches and the
    // failure is not reported as a wrong password.
    bad.erase(100, 1);
    box.write("bad.kvr", bad);
    fs::remove(box.work() / "good.txt");
    fs::remove(box.work() / "bad.txt");

    CliRun run = box.run({"unlock", "--password-file", pw, "good.kvr", "bad.kvr"});
    EXPECT_EQ(run.exitCode, 1);
    // Just the start of the message is fixed, up to the colon after the path; the reason that
    // follows may be worded freely.
    EXPECT_NE(run.err.find("kelvora-cli: error: " + (box.work() / "bad.kvr").string() + ": "), std::string::npos)
        << run.err;
    EXPECT_EQ(box.read("good.txt"), sampleContent(1000, 5));
    // good.txt, finished before the failure, stays, and there is no bad.txt, not even a partial
    // one.
    EXPECT_EQ(box.listing(), (Names{"bad.kvr", "good.kvr", "good.txt"}));
    EXPECT_EQ(box.leftovers(), Names{});
}

}  // namespace
}  // namespace kelvora::testing
