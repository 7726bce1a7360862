// Folders and pipes through the real kelvora-cli: a folder is locked only
// when asked, into one file that restores the whole tree in every format;
// other readers of a V1.1 folder file get a tar; an existing folder is never
// merged into; standard input and output carry content in pipelines.

#include "IndependentFormat.h"
#include "tests/folder/TarBuilder.h"
#include "tests/support/CliSandbox.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// These tests run kelvora-cli as a child process inside a sandbox and judge it by exit code, error
// text and what the folders hold afterwards. FolderBox builds the tree Docs and passes this
// password on in a file, while lockedFile and decryptPayload take the same text directly, so both
// sides must agree on it. The usual path is to describe the tree, lock it, move or replace the
// source, restore, and compare the two descriptions.
const std::string Password = "folder pass";

// A sandbox holding the folder Docs and a password file.
struct FolderBox : CliSandbox {
    // The base class is complete before this initializer runs, so passwordFile can be used here.
    // The line end is not part of the password: decryptPayload opens the CLI's output with the
    // bare Password.
    std::string pw = passwordFile(Password + "\n");
    // The default tree includes special items such as a FIFO, which a restore does not bring back.
    // A test that compares trees without going through restorable() therefore turns `special` off.
    explicit FolderBox(TreeOptions options = {.files = 10, .sparseSize = 256 * 1024, .special = true}) {
        makeTree(work() / "Docs", options);
    }
    // This body runs before the sandbox's own destructor. Entries cannot be removed from a folder
    // without write permission, so the permissions are opened up first.
    ~FolderBox() { makeWritable(root()); }

    // Puts the password option right behind the command word: {"lock", "Docs"} becomes lock
    // --password-file <pw> Docs. `args` must hold at least the command, since the insert position
    // is one past its first element.
    CliRun cli(std::vector<std::string> args, const std::string& stdinText = {}) const {
        args.insert(args.begin() + 1, {"--password-file", pw});
        return run(args, CliInput{stdinText, std::nullopt});
    }
    // Runs a bash pipeline in the work folder; $CLI is kelvora-cli, $PW the password file.
    CliRun shell(const std::string& script) const {
        // With pipefail a pipeline returns the status of its rightmost failing command. In "$CLI
        // unlock ... | head -c 10" the failure of kelvora-cli is thus still seen although head
        // succeeds.
        const pid_t child =
            start({"-c", "CLI='" + std::string(KELVORA_CLI_PATH) + "'; PW='" + pw + "'; set -o pipefail; " + script},
                  "/bin/bash");
        return finish(child);
    }
};

// The tree as a restore gives it back: without its FIFO.
TreeDescription restorable(const fs::path& tree) {
    // Locking skips the FIFO with a message, so it has to be taken out of the expected tree or no
    // round trip could match.
    TreeDescription description = describeTree(tree);
    description.erase("named pipe");
    return description;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The three runs share one sandbox and build on each other, so their order matters.
TEST(FolderLock, TakesFoldersOnlyWhenAsked) {
    FolderBox box;
    box.write("a.txt", "a file");
    // The folder is the only argument, so skipping it leaves nothing to lock and the run ends with
    // 2.
    const CliRun skipped = box.cli({"lock", "Docs"});
    EXPECT_EQ(skipped.exitCode, 2);
    EXPECT_TRUE(contains(skipped.err, "warning: Docs: is a folder, skipped\nhint: give --folders")) << skipped.err;
    EXPECT_EQ(box.listing(), (Names{"Docs", "a.txt"}));

    // The same skipped folder does not fail a run that has a file to lock: the result is 0 and
    // only a.kvr is added.
    const CliRun mixed = box.cli({"lock", "Docs", "a.txt"});
    EXPECT_EQ(mixed.exitCode, 0) << mixed.err;
    EXPECT_EQ(box.listing(), (Names{"Docs", "a.kvr", "a.txt"}));

    // --overwrite is needed because the run before left a.kvr behind. The trailing slash checks
    // that the output is still named Docs.kvr.
    const CliRun asked = box.cli({"lock", "--folders", "--overwrite", "Docs/", "a.txt"});
    EXPECT_EQ(asked.exitCode, 0) << asked.err;
    EXPECT_EQ(box.listing(), (Names{"Docs", "Docs.kvr", "a.kvr", "a.txt"}));
    // Each item left out is said once, with why; the rest goes in.
    EXPECT_TRUE(contains(asked.err, "Docs/named pipe: skipped: a named pipe (FIFO)")) << asked.err;
    EXPECT_EQ(box.leftovers(), Names{});
}

// One pair of numbers as passed to --encryption and --compression.
struct Format {
    int encryption;
    int compression;
};

class FolderRoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(FolderRoundTrip, RestoresTheTreeExactly) {
    const auto [encryption, compression] = GetParam();
    FolderBox box;
    // Described before locking, so that a lock that changed its own source would show up as a
    // difference after the restore.
    const TreeDescription expected = restorable(box.work() / "Docs");
    const CliRun lock = box.cli({"lock", "--folders", "--encryption", std::to_string(encryption), "--compression",
                                 std::to_string(compression), "Docs"});
    ASSERT_EQ(lock.exitCode, 0) << lock.err;
    // Moves the source away, since unlock refuses to restore over an existing Docs.
    fs::rename(box.work() / "Docs", box.work() / "original");

    const CliRun unlock = box.cli({"unlock", "Docs.kvr"});
    ASSERT_EQ(unlock.exitCode, 0) << unlock.err;
    // The skipped FIFO is reported when locking; restoring has nothing left to warn about.
    EXPECT_EQ(unlock.err, "");
    EXPECT_EQ(describeTree(box.work() / "Docs"), expected);
    EXPECT_EQ(box.listing(), (Names{"Docs", "Docs.kvr", "original"}));
    EXPECT_EQ(box.leftovers(), Names{});

    // A renamed locked file restores under its new name.
    fs::rename(box.work() / "Docs.kvr", box.work() / "Renamed.kvr");
    ASSERT_EQ(box.cli({"unlock", "Renamed.kvr"}).exitCode, 0);
    EXPECT_EQ(describeTree(box.work() / "Renamed"), expected);
}

// Encryption 1 is paired with all four compression values, 0 to 3; encryption 0 and 2 are each
// paired with 0 and 2.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FolderRoundTrip,
                         ::testing::Values(Format{0, 0}, Format{0, 2}, Format{1, 0}, Format{1, 1}, Format{1, 2},
                                           Format{1, 3}, Format{2, 0}, Format{2, 2}),
                         [](const auto& param) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores. Format{1, 2} becomes "Encryption1Compression2".
                             return "Encryption" + std::to_string(param.param.encryption) + "Compression" +
                                    std::to_string(param.param.compression);
                         });

TEST(FolderLock, OtherReadersOfAV11FileGetATarOfTheSameTree) {
    FolderBox box({.files = 10, .sparseSize = 0, .special = false});
    ASSERT_EQ(box.cli({"lock", "--folders", "--encryption", "1", "--compression", "2", "Docs"}).exitCode, 0);
    const std::string locked = box.read("Docs.kvr");
    // Guards the subtractions below: with fewer than 325 bytes, size() - 325 would wrap around to
    // a huge unsigned value.
    ASSERT_GT(locked.size(), 325u);
    // The last 325 bytes are the trailer; everything before them is the encrypted payload.
    const std::string record = locked.substr(locked.size() - 325);
    // The stored name, read as the format document lays it out.
    EXPECT_EQ(record.substr(61, 1 + 8), std::string("\x08") + "Docs.tar");
    // Decrypted by openssl and inflated by zlib, not by Kelvora.
    const std::string tar = zlibInflate(decryptPayload(locked.substr(0, locked.size() - 325), Password));
    box.write("Docs.tar", tar);
    fs::create_directories(box.work() / "by-tar");
    // When run as root, tar would otherwise give the files their stored owner instead of the
    // current user.
    const CliRun unpacked = box.shell("tar -xf Docs.tar -C by-tar --no-same-owner");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    TreeDescription expected = describeTree(box.work() / "Docs");
    TreeDescription got = describeTree(box.work() / "by-tar/Docs");
    expected.erase("setuid-tool");  // tar restores set-user-ID as stored
    got.erase("setuid-tool");
    EXPECT_EQ(got, expected);
}

TEST(FolderUnlock, NeverMergesIntoAnExistingFolder) {
    FolderBox box({.files = 3, .sparseSize = 0, .special = false});
    // Taken first, because ownFolder() deletes the original tree and the later comparisons depend
    // on this copy.
    const TreeDescription expected = describeTree(box.work() / "Docs");
    ASSERT_EQ(box.cli({"lock", "--folders", "Docs"}).exitCode, 0);
    // Resets the scene before each unlock: Docs holds just the user's file, "Docs (2)" from the
    // --rename run is gone, and Docs.kvr stays for the next attempt. Read-only folders must be
    // made writable before remove_all can empty them.
    const auto ownFolder = [&] {
        makeWritable(box.work() / "Docs");
        fs::remove_all(box.work() / "Docs");
        fs::remove_all(box.work() / "Docs (2)");
        fs::create_directories(box.work() / "Docs");
        box.write("Docs/mine.txt", "the user's own");
    };

    ownFolder();
    const CliRun refused = box.cli({"unlock", "Docs.kvr"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.err, "Docs already exists\nhint: give --overwrite")) << refused.err;
    EXPECT_EQ(entriesBelow(box.work() / "Docs"), Names{"mine.txt"});

    ownFolder();
    ASSERT_EQ(box.cli({"unlock", "--rename", "Docs.kvr"}).exitCode, 0);
    EXPECT_EQ(describeTree(box.work() / "Docs (2)"), expected);
    EXPECT_EQ(entriesBelow(box.work() / "Docs"), Names{"mine.txt"});

    ownFolder();
    ASSERT_EQ(box.cli({"unlock", "--overwrite", "Docs.kvr"}).exitCode, 0);
    // Equality also proves replacement rather than merging: a surviving mine.txt would make the
    // trees differ.
    EXPECT_EQ(describeTree(box.work() / "Docs"), expected);
    EXPECT_EQ(box.listing(), (Names{"Docs", "Docs.kvr"}));
    EXPECT_EQ(box.leftovers(), Names{});
}

TEST(FolderUnlock, RefusesAHostileArchiveAndWritesNothing) {
    FolderBox box({.files = 1, .sparseSize = 0, .special = false});
    // Docs/up links to the parent of Docs, so writing Docs/up/escaped.txt through it would leave
    // the archive's own folder. The harmless fine.txt comes earlier to check that entries before
    // the bad one are not left behind either.
    const std::string archive = TarBuilder()
                                    .marker()
                                    .folder("Docs/")
                                    .file("Docs/fine.txt", "fine")
                                    .symlink("Docs/up", "..")
                                    .file("Docs/up/escaped.txt", "out")
                                    .end()
                                    .bytes;
    box.write("Evil.kvr", lockedFile(archive, Password, 1, 0, "Evil.tar"));
    const CliRun run = box.cli({"unlock", "Evil.kvr"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "\"Docs/up/escaped.txt\", which cannot be restored")) << run.err;
    // Docs is the fixture's own tree. A restore would be named after the locked file, so an "Evil"
    // entry here would mean something was written.
    EXPECT_EQ(box.listing(), (Names{"Docs", "Evil.kvr"}));
    EXPECT_FALSE(fs::exists(box.root() / "escaped.txt"));
    EXPECT_EQ(box.leftovers(), Names{});
}

TEST(Pipes, CarryContentThroughStandardInputAndOutput) {
    FolderBox box({.files = 3, .sparseSize = 0, .special = false});
    for (const char* encryption : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("encryption ") + encryption);
        const std::string e = encryption;
        // The final "-" stands for standard input. Each step runs only if the one before
        // succeeded, and s.kvr is removed so that the next encryption starts without it.
        const CliRun secret = box.shell("printf secret | $CLI lock --encryption " + e +
                                        " -o s.kvr --password-file $PW - && $CLI unlock --stdout --password-file "
                                        "$PW s.kvr && rm s.kvr");
        EXPECT_EQ(secret.exitCode, 0) << secret.err;
        EXPECT_EQ(secret.out, "secret");
        // A locked file from standard input restores here under its stored name.
        const CliRun named = box.shell("printf notes | $CLI lock --encryption " + e +
                                       " -o n.kvr --name notes.txt --password-file $PW - && $CLI unlock "
                                       "--password-file $PW - < n.kvr && cat notes.txt && rm n.kvr notes.txt");
        EXPECT_EQ(named.exitCode, 0) << named.err;
        EXPECT_EQ(named.out, "notes");
    }
    // tar into a pipe, and a locked folder out as its pax archive.
    const CliRun tar = box.shell(
        "tar -c Docs | $CLI lock -o d.kvr --name Docs.tar --password-file $PW - && "
        "$CLI unlock --stdout --password-file $PW d.kvr | tar -t | sort | head -1 && "
        "$CLI lock --folders --password-file $PW Docs && "
        "$CLI unlock --stdout --password-file $PW Docs.kvr | tar -t | grep -c 'Docs/'");
    EXPECT_EQ(tar.exitCode, 0) << tar.err;
    // "Docs/" sorts first because it is a prefix of every other entry's path. The second line is
    // grep's count, one more than the entries below Docs because the folder itself is listed too:
    // 3 entries would give 4.
    EXPECT_EQ(tar.out, "Docs/\n" + std::to_string(entriesBelow(box.work() / "Docs").size() + 1) + "\n");
    EXPECT_EQ(box.leftovers(), Names{});
}

TEST(Pipes, ClearErrorsWhenAPipeFails) {
    FolderBox box({.files = 1, .sparseSize = 0, .special = false});
    // 4 MiB of noise, locked uncompressed, is far more than a pipe holds, so kelvora-cli is still
    // writing when head stops after 10 bytes.
    box.write("big.bin", noiseContent(4 << 20));
    ASSERT_EQ(box.cli({"lock", "--compression", "0", "big.bin"}).exitCode, 0);
    const struct {
        const char* name;
        std::string script;
        // 1 is a failure while running, 2 a command line that cannot work as given, and 4 input
        // that is not a locked file, such as 100 bytes where the trailer alone takes 325.
        int exitCode;
        std::string errPart;
    } rows[] = {
        {"a reader that stops early", "$CLI unlock --stdout --password-file $PW big.kvr | head -c 10 >/dev/null", 1,
         "the program reading it stopped before the end"},
        {"the password on the data's own stream", "printf x | $CLI lock -o x.kvr --password-fd 0 -", 2,
         "standard input carries the content to lock, not the password"},
        {"no name for standard input", "printf x | $CLI lock --password-file $PW -", 2, "give the locked file with -o"},
        {"a cut locked file on standard input", "head -c 100 big.kvr | $CLI unlock --password-file $PW -", 4,
         "File format error"},
        {"--stdout of two files", "$CLI unlock --stdout --password-file $PW big.kvr big.kvr", 2,
         "--stdout writes the content of one locked file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = box.shell(row.script);
        EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, row.errPart)) << run.err;
        // The row that names x.kvr is refused for its password source, and that must happen before
        // an output file appears.
        EXPECT_FALSE(fs::exists(box.work() / "x.kvr"));
    }
}

TEST(FolderSelfUnlock, AProgramRestoresTheWholeFolder) {
    for (const char* encryption : {"1", "2"}) {
        SCOPED_TRACE(std::string("encryption ") + encryption);
        FolderBox box;
        // The default tree has a FIFO, which the program cannot restore either.
        const TreeDescription expected = restorable(box.work() / "Docs");
        const CliRun made =
            box.cli({"self-unlock", "--folders", "--encryption", encryption, "--compression", "2", "Docs"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_TRUE(fs::exists(box.work() / "Docs.run"));
        fs::create_directories(box.work() / "target");
        // Restores into a separate folder because the source Docs still lies next to the program.
        const CliRun run = box.shell("./Docs.run --to target --password-file $PW");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(describeTree(box.work() / "target/Docs"), expected);
        EXPECT_EQ(listing(box.work() / "target"), Names{"Docs"});
        // Again into the same folder: kept unless --overwrite.
        EXPECT_EQ(box.shell("./Docs.run --to target --password-file $PW").exitCode, 1);
        EXPECT_EQ(box.shell("./Docs.run --to target --password-file $PW --overwrite").exitCode, 0);
        EXPECT_EQ(describeTree(box.work() / "target/Docs"), expected);
        // kelvora-cli opens a V1.1 program as it opens a locked file.
        if (std::string(encryption) != "1") continue;
        // Frees the name Docs, which unlock derives from Docs.run just as it does from Docs.kvr.
        fs::rename(box.work() / "Docs", box.work() / "original");
        ASSERT_EQ(box.cli({"unlock", "Docs.run"}).exitCode, 0);
        EXPECT_EQ(describeTree(box.work() / "Docs"), expected);
    }
}

}  // namespace
}  // namespace kelvora::testing
