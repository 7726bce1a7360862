// The strong key box through kelvora-cli: made with 'init --strong' or by
// 'upgrade' from a classic box, then used by every key box command as the
// classic one is. Each command derives the password key at Kelvora 2's full
// cost, so the cases are grouped to run few commands.

#include "CliRunner.h"
#include "tests/support/Files.h"
#include "tests/support/KeyBoxes.h"
#include "tests/support/TempDir.h"

#include "keybox/StrongKeyBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using kelvora::testing::CliRun;
using kelvora::testing::KeyBoxItems;
using kelvora::testing::makeKeyBox;
using kelvora::testing::ProgramSetup;
using kelvora::testing::readBytes;
using kelvora::testing::runCli;
using kelvora::testing::startProgram;
using kelvora::testing::TempDir;
using kelvora::testing::writeBytes;
namespace kb = kelvora::keybox;

namespace {

// Each test gets its own temporary home with three password files and a path for the box. The box
// itself does not exist yet: a test makes it with `init --strong` through the program, or with
// makeKeyBox when it needs a classic one to start from.
class StrongKeyboxCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeBytes(home / "pw", "secret\n");
        writeBytes(home / "new", "fresh\n");
        writeBytes(home / "wrong", "nope\n");
    }

    std::string pw(const std::string& name) const { return (home / name).string(); }

    // Puts the box and password options before the command, so options of the command itself, such
    // as `--new-password-file`, follow its name. `password` is the name of a file in the home, not
    // the password: "wrong" stands for the file that holds "nope".
    std::vector<std::string> args(std::vector<std::string> command, const std::string& password = "pw") const {
        std::vector<std::string> full = {"keybox", "--file", box.string(), "--password-file", pw(password)};
        full.insert(full.end(), command.begin(), command.end());
        return full;
    }

    CliRun keybox(std::vector<std::string> command, const std::string& input = {}, const std::string& password = "pw") {
        return runCli(home.path(), args(std::move(command), password), input);
    }

    // Tells the format from the first 8 bytes on disk, independently of what the program's own
    // `info` reports.
    bool isStrong() const {
        const std::string bytes = readBytes(box);
        return bytes.size() >= 8 && bytes.compare(0, 8, "KvKeyBox") == 0;
    }

    TempDir home;
    // Built from `home`, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    std::filesystem::path box = home / "box.dat";
};

TEST_F(StrongKeyboxCommandTest, InitStrongMakesABoxThatEveryCommandUses) {
    const CliRun init = keybox({"init", "--strong"});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    ASSERT_TRUE(isStrong());
    // A box without notes has exactly the smallest size a strong box can have, so any stray byte
    // shows here.
    EXPECT_EQ(std::filesystem::file_size(box), kb::StrongMinSize);
    // The comparison is exact: the owner may read and write (0600), and one bit more for the group
    // or others fails the test.
    EXPECT_EQ(std::filesystem::status(box).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // Called through runCli because the keybox helper would add `--password-file`; `info` has to
    // work without any password.
    const CliRun info = runCli(home.path(), {"keybox", "--file", box.string(), "info"});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Format:   strong"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("262144 KiB (256 MiB), 3 passes"), std::string::npos) << info.out;

    // Added as b, then A, and listed as A, then b, so the list cannot merely be in the order of
    // adding.
    for (const char* name : {"b", "A"})
        ASSERT_EQ(keybox({"add", name}).exitCode, 0) << name;
    ASSERT_EQ(keybox({"set", "A"}, "line one\nline two\n").exitCode, 0);
    EXPECT_EQ(keybox({"list"}).out, "A\nb\n");
    // One closing newline, not two: `show` also ends a note stored without one with a newline, as
    // the upgrade test sees with "hunter2".
    EXPECT_EQ(keybox({"show", "A"}).out, "line one\nline two\n");
    EXPECT_EQ(keybox({"delete", "--yes", "b"}).exitCode, 0);

    // Refusals leave the file as it was.
    const std::string before = readBytes(box);
    // A wrong password has an exit code of its own, 3, apart from the 1 of the refused `add` and
    // `init` below.
    const CliRun wrong = keybox({"list"}, "", "wrong");
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_NE(wrong.err.find("password Error !"), std::string::npos) << wrong.err;
    // The box holds "A" and the new name is "a": names that differ only in case count as the same.
    const CliRun exists = keybox({"add", "a"});
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_NE(exists.err.find("exists name"), std::string::npos) << exists.err;
    const CliRun again = keybox({"init", "--strong"});
    EXPECT_EQ(again.exitCode, 1);
    // One comparison after all three refusals: a write by any of them would show, even one that
    // only encrypted the same notes afresh.
    EXPECT_EQ(readBytes(box), before);

    const CliRun change = keybox({"passwd", "--new-password-file", pw("new")});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    EXPECT_EQ(keybox({"show", "A"}, "", "new").out, "line one\nline two\n");
    EXPECT_EQ(keybox({"list"}).exitCode, 3) << "the old password no longer opens it";
}

// A strong box stretches its password, so a generated passphrase fits it;
// a classic box keys AES with the password's bytes and keeps its 16.
TEST_F(StrongKeyboxCommandTest, AStrongBoxTakesLongPassphrasesAClassicOneSixteenBytes) {
    // The passphrase has 40 bytes, well over the 16 of a classic box. The other file has 1025
    // before its newline, one more than the 1024 a strong box accepts.
    writeBytes(home / "long", "gravel orbit tulip meadow cactus lantern\n");
    writeBytes(home / "toolong", std::string(1025, 'x') + "\n");

    ASSERT_EQ(keybox({"init", "--strong"}, "", "long").exitCode, 0);
    ASSERT_EQ(keybox({"add", "mail"}, "", "long").exitCode, 0);
    EXPECT_EQ(keybox({"list"}, "", "long").out, "mail\n");
    const std::string before = readBytes(box);
    const CliRun tooLong = runCli(home.path(), {"keybox", "--file", box.string(), "--password-file", pw("long"),
                                                "passwd", "--new-password-file", pw("toolong")});
    EXPECT_EQ(tooLong.exitCode, 2);
    EXPECT_NE(tooLong.err.find("1 to 1024 bytes"), std::string::npos) << tooLong.err;
    EXPECT_EQ(readBytes(box), before);

    const std::filesystem::path classic = home / "classic.dat";
    // Uses a path of its own, since `box` is already a strong box and the length has to be refused
    // while a new classic one is made.
    const CliRun classicInit =
        runCli(home.path(), {"keybox", "--file", classic.string(), "--password-file", pw("long"), "init"});
    EXPECT_EQ(classicInit.exitCode, 2);
    EXPECT_NE(classicInit.err.find("Invoid Length"), std::string::npos) << classicInit.err;
}

TEST_F(StrongKeyboxCommandTest, UpgradeKeepsEveryNoteAndTheBackupWhenAsked) {
    // Covers an empty note and one of 100 bytes beside a plain one, and gives the names unsorted,
    // while the list after the upgrade is expected sorted.
    const KeyBoxItems items = {{"mail", "hunter2"}, {"empty", ""}, {"long", std::string(100, 'x')}};
    makeKeyBox(box, "secret", items);
    const std::string classic = readBytes(box);
    EXPECT_NE(runCli(home.path(), {"keybox", "--file", box.string(), "info"}).out.find("Format:   classic"),
              std::string::npos);

    // With `--keep-backup` given, a wrong password must be noticed before the backup is made:
    // neither a changed box nor a `.classic` file may remain.
    const CliRun wrong = keybox({"upgrade", "--keep-backup"}, "", "wrong");
    EXPECT_EQ(wrong.exitCode, 3);
    EXPECT_EQ(readBytes(box), classic);
    EXPECT_FALSE(std::filesystem::exists(box.string() + ".classic"));

    const CliRun upgrade = keybox({"upgrade", "--keep-backup"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    EXPECT_NE(upgrade.err.find("the classic key box is kept as " + box.string() + ".classic"), std::string::npos)
        << upgrade.err;
    EXPECT_NE(upgrade.err.find("(3 notes)"), std::string::npos) << upgrade.err;
    // The backup is the old file byte for byte, not the same notes written again, so it opens with
    // whatever opened the box before.
    EXPECT_EQ(readBytes(box.string() + ".classic"), classic);
    ASSERT_TRUE(isStrong());
    EXPECT_EQ(keybox({"list"}).out, "empty\nlong\nmail\n");
    // The empty note is expected as a lone newline, the text plus the one that `show` adds.
    for (const auto& [name, text] : items)
        EXPECT_EQ(keybox({"show", name}).out, text + "\n") << name;

    const CliRun twice = keybox({"upgrade"});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("strong key box already"), std::string::npos) << twice.err;
}

TEST_F(StrongKeyboxCommandTest, UpgradeWithoutBackupLeavesOnlyTheStrongBox) {
    makeKeyBox(box, "secret", {{"a", "b"}});
    const CliRun upgrade = keybox({"upgrade"});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.err;
    EXPECT_EQ(upgrade.err.find("kept as"), std::string::npos) << upgrade.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The whole folder is compared: the box and the three password files from SetUp. A `.classic`
    // copy or a forgotten temporary file would be an extra name.
    EXPECT_EQ(names, (std::vector<std::string>{"box.dat", "new", "pw", "wrong"}));
    EXPECT_EQ(keybox({"show", "a"}).out, "b\n");
}

// A damaged box is refused with a message that says so, and left as it is.
TEST_F(StrongKeyboxCommandTest, ADamagedBoxIsRefusedAndLeftAlone) {
    ASSERT_EQ(keybox({"init", "--strong"}).exitCode, 0);
    ASSERT_EQ(keybox({"add", "note"}).exitCode, 0);
    std::string bytes = readBytes(box);
    // One place near the start and one five bytes before the end, so damage is noticed at both
    // ends of the file.
    for (const std::size_t at : {std::size_t{30}, bytes.size() - 5}) {
        // Copied from the intact bytes each round, so the second round has one flipped bit as
        // well, not two.
        std::string bad = bytes;
        bad[at] = static_cast<char>(bad[at] ^ 1);
        writeBytes(box, bad);
        // A command that reads and one that changes: `add` must not write a new box over the
        // damaged one. Exit 1 instead of 3 keeps damage apart from a wrong password.
        for (const std::vector<std::string>& command : {std::vector<std::string>{"list"}, {"add", "other"}}) {
            const CliRun run = keybox(command);
            EXPECT_EQ(run.exitCode, 1) << command[0];
            EXPECT_NE(run.err.find("The key box file is damaged"), std::string::npos) << run.err;
            EXPECT_EQ(readBytes(box), bad);
        }
    }
}

// Each command holds the box while it changes it; the others wait, and
// twenty adds from separate processes all land.
TEST_F(StrongKeyboxCommandTest, ParallelAddsFromSeparateProcessesAllLand) {
    ASSERT_EQ(keybox({"init", "--strong"}).exitCode, 0);
    constexpr int Adds = 20;
    // All children are started before the first is waited for, so their changes to the box can
    // overlap. Each writes to its own output files, which keeps the messages of a failed one
    // readable.
    std::vector<pid_t> children;
    for (int i = 0; i < Adds; ++i) {
        children.push_back(startProgram(ProgramSetup{KELVORA_CLI_PATH,
                                                     args({"add", "item" + std::to_string(i)}),
                                                     {},
                                                     {{"KELVORA_HOME", home.path().string()}},
                                                     {}},
                                        home / ("add" + std::to_string(i) + ".out"),
                                        home / ("add" + std::to_string(i) + ".err")));
    }
    for (int i = 0; i < Adds; ++i) {
        EXPECT_EQ(kelvora::testing::waitExit(children[static_cast<std::size_t>(i)]), 0)
            << readBytes(home / ("add" + std::to_string(i) + ".err"));
    }
    const CliRun list = keybox({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The newline belongs to the search: without it "item1" would also be found in "item10" to
    // "item19", and a lost note would go unnoticed.
    for (int i = 0; i < Adds; ++i)
        EXPECT_NE(list.out.find("item" + std::to_string(i) + "\n"), std::string::npos) << list.out;
    // Twenty different names found and exactly twenty lines: no note is listed twice and none is
    // there that was not added.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), Adds);
    // Nothing but the box is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

}  // namespace
