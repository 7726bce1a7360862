/*
 * Runs the keybox command as a separate process on a key box in a temporary folder, and judges it
 * by exit code, output and the bytes of the file. Most tests hand the password over in a file,
 * while the terminal tests type it at the prompts of a pseudo-terminal. Some also open the key box
 * through the library, to check what the program wrote or to keep it busy. An open key box shuts
 * other processes out, so it has to be closed before a command that should get in. File sizes are
 * counted in records of 329 bytes: one for the password and one for each item.
 */
#include "CliRunner.h"
#include "tests/support/Golden.h"
#include "tests/support/KeyBoxes.h"
#include "tests/support/TempDir.h"

#include "core/crypto/Scramble.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxPassword.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

using kelvora::testing::CliRun;
using kelvora::testing::makeKeyBox;
using kelvora::testing::ProgramSetup;
using kelvora::testing::readBytes;
using kelvora::testing::runCli;
using kelvora::testing::runCliOnTerminal;
using kelvora::testing::startProgram;
using kelvora::testing::TempDir;
namespace kb = kelvora::keybox;

namespace {

// Each test gets a fresh folder, which is both the KELVORA_HOME of the runs and the place of the
// password files and box.dat. No key box exists until a test calls init() or writes one itself.
class KeyboxCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile("pw", "secret\n");
        writeFile("new", "fresh\n");
        writeFile("wrong", "nope\n");
        // The same password as in "pw" with blanks around it, for the trimming test.
        writeFile("blanks", "  secret \t\n");
    }

    // Replaces a file of that name. The unnamed stream is closed at the end of the statement, so a
    // program started next finds the whole text.
    void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(home / name, std::ios::binary) << text;
    }

    // Gives the path of a password file, not the password in it.
    std::string pw(const std::string& name) const { return (home / name).string(); }

    // kelvora-cli keybox --file BOX --password-file PW args...
    CliRun keybox(std::vector<std::string> args, const std::string& input = {}, const std::string& password = "pw") {
        std::vector<std::string> full = {"keybox", "--file", box.string(), "--password-file", pw(password)};
        full.insert(full.end(), args.begin(), args.end());
        return runCli(home.path(), full, input);
    }

    // A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    void init() {
        const CliRun run = keybox({"init"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Must stay declared before box, whose initializer uses it.
    TempDir home;
    std::filesystem::path box = home / "box.dat";
};

TEST_F(KeyboxCommandTest, InitCreatesAPrivateKeyBoxWithOnePasswordRecord) {
    init();
    EXPECT_EQ(std::filesystem::file_size(box), 329u);
    struct stat info {};
    ASSERT_EQ(::stat(box.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    kb::KeyBoxFile file = kb::KeyBoxFile::open(box);
    EXPECT_TRUE(kb::passwordMatches(file, "secret"));

    // Released first, so that the second init is refused for the existing password and not because
    // the key box is in use.
    file.close();
    const CliRun again = keybox({"init"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("has a password already"), std::string::npos) << again.err;
    EXPECT_EQ(std::filesystem::file_size(box), 329u);
}

TEST_F(KeyboxCommandTest, InitRefusesAFileThatIsNoKeyBox) {
    writeFile("box.dat", std::string(200, 't'));
    const CliRun run = keybox({"init"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is not a key box"), std::string::npos) << run.err;
    EXPECT_EQ(readBytes(box), std::string(200, 't'));
}

// Names come from the file: a crafted one cannot drive the terminal.
TEST_F(KeyboxCommandTest, ListShowsControlBytesInNamesEscaped) {
    init();
    // The hex escape ends at "[", which is no hex digit, so the name holds the single byte 0x1B
    // followed by "[2Jb".
    ASSERT_EQ(keybox({"add", "a\x1b[2Jb"}).exitCode, 0);
    const CliRun run = keybox({"list"});
    EXPECT_EQ(run.out, "a\\x1B[2Jb\n");
}

TEST_F(KeyboxCommandTest, ItemsAreAddedSetShownListedAndDeleted) {
    init();
    // Added out of order, so that the listing below shows sorting and not the order of the adds.
    for (const char* name : {"b", "A", "c"})
        ASSERT_EQ(keybox({"add", name}).exitCode, 0) << name;
    EXPECT_EQ(keybox({"set", "A"}, "line one\nline two\n").exitCode, 0);
    EXPECT_EQ(keybox({"set", "b"}, "").exitCode, 0);

    const CliRun list = keybox({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "A\nb\nc\n") << "sorted ignoring case";
    // show ends the text with one newline, as the empty text of "b" makes plain. The text set with
    // a final newline comes back with just one, so set has dropped it.
    EXPECT_EQ(keybox({"show", "A"}).out, "line one\nline two\n");
    EXPECT_EQ(keybox({"show", "b"}).out, "\n");

    EXPECT_EQ(keybox({"delete", "--yes", "b"}).exitCode, 0);
    EXPECT_EQ(keybox({"list"}).out, "A\nc\n");
    // Deleting shortens the file: four records become three, for the password, "A" and "c".
    EXPECT_EQ(std::filesystem::file_size(box), 3u * 329u);
}

// Each refusal leaves the file exactly as it was.
TEST_F(KeyboxCommandTest, RefusalsGiveTheirMessageAndExitCode) {
    init();
    ASSERT_EQ(keybox({"add", "Mail"}).exitCode, 0);
    ASSERT_EQ(keybox({"set", "Mail"}, "kept").exitCode, 0);
    // Taken after the setup, so all rows can share this one key box: none of them may change it.
    const auto before = readBytes(box);

    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string password;
        int exitCode;
        std::string message;
    };
    // The limits are tested one past the edge, with a name of 21 bytes and a text of 101. "mAIL"
    // clashes with "Mail", so names are compared without regard to case. Exit code 3 stands for a
    // wrong password, 2 for input or options that are not accepted, and 1 for a request that does
    // not fit the items present. The messages are matched as the program prints them, spelling
    // included.
    const std::vector<Case> cases = {
        {{"list"}, "", "wrong", 3, "kelvora-cli: error: password Error !"},
        {{"add", std::string(21, 'n')}, "", "pw", 2, "Invoid name , the length must between 1 and 20"},
        {{"add", ""}, "", "pw", 2, "Invoid name , the length must between 1 and 20"},
        {{"add", "mAIL"}, "", "pw", 1, "kelvora-cli: error: exists name \n"},
        {{"set", "Mail"}, std::string(101, 't'), "pw", 2, "at most 100"},
        {{"show", "Nothing"}, "", "pw", 1, "No item named \"Nothing\"."},
        {{"delete", "Mail"}, "", "pw", 2, "give --yes"},
        {{"delete", "--yes", "Nothing"}, "", "pw", 1, "No item named"},
        {{"passwd", "--new-password-file", (home / "new").string()}, "", "wrong", 3, "Old password Error !"},
    };
    for (const Case& c : cases) {
        const CliRun run = keybox(c.args, c.input, c.password);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << ": " << run.err;
        EXPECT_EQ(readBytes(box), before) << c.args[0];
    }
    EXPECT_EQ(keybox({"show", "Mail"}).out, "kept\n");
}

TEST_F(KeyboxCommandTest, PasswordsAreTrimmedAsTheDesktopTakesThem) {
    init();
    const CliRun run = keybox({"list"}, "", "blanks");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(KeyboxCommandTest, PasswdReencryptsEveryText) {
    init();
    ASSERT_EQ(keybox({"add", "mail"}).exitCode, 0);
    // An item whose text was never set has to come through the change as well.
    ASSERT_EQ(keybox({"add", "empty"}).exitCode, 0);
    ASSERT_EQ(keybox({"set", "mail"}, "text").exitCode, 0);

    // --password-file still gives the old password here; the new one has its own option.
    const CliRun change = keybox({"passwd", "--new-password-file", pw("new")});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    EXPECT_EQ(keybox({"show", "mail"}, "", "new").out, "text\n");
    EXPECT_EQ(keybox({"show", "empty"}, "", "new").out, "\n");
    EXPECT_EQ(keybox({"list"}).exitCode, 3) << "the old password no longer opens it";
    EXPECT_EQ(std::filesystem::file_size(box), 3u * 329u);
}

TEST_F(KeyboxCommandTest, UninitializedAndBusyKeyBoxesAreRefused) {
    // An empty file counts as a key box without a password, unlike the 200 bytes of text that init
    // refuses above. That is why init() can fill it further down.
    writeFile("box.dat", "");
    const CliRun fresh = keybox({"list"});
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_NE(fresh.err.find("no password yet"), std::string::npos) << fresh.err;
    EXPECT_NE(fresh.err.find("hint: "), std::string::npos) << fresh.err;

    // A key box held longer than the wait (a few seconds): refused, after
    // saying that it waits.
    init();
    // Stays open until the test ends, so the add can never get its turn.
    kb::KeyBoxFile holder = kb::KeyBoxFile::open(box);
    const CliRun busy = keybox({"add", "x"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("waiting for " + box.string()), std::string::npos) << busy.err;
    EXPECT_NE(busy.err.find("in use"), std::string::npos) << busy.err;
    EXPECT_EQ(holder.count(), 1);
}

// Each command holds the key box for a moment; commands that meet it held
// wait their turn, so twenty adds at once all land.
TEST_F(KeyboxCommandTest, ParallelAddsFromSeparateProcessesAllLand) {
    init();
    constexpr int Adds = 20;
    std::vector<pid_t> children;
    for (int i = 0; i < Adds; ++i) {
        // startProgram does not wait, so the adds overlap. Each has its own output files, which
        // keeps the message of a failing one readable.
        children.push_back(startProgram(
            ProgramSetup{
                KELVORA_CLI_PATH,
                {"keybox", "--file", box.string(), "--password-file", pw("pw"), "add", "item" + std::to_string(i)},
                {},
                {{"KELVORA_HOME", home.path().string()}},
                {}},
            home / ("add" + std::to_string(i) + ".out"), home / ("add" + std::to_string(i) + ".err")));
    }
    // All of them are waited for before the list, which would otherwise race with adds still under
    // way.
    for (int i = 0; i < Adds; ++i) {
        EXPECT_EQ(kelvora::testing::waitExit(children[static_cast<std::size_t>(i)]), 0)
            << readBytes(home / ("add" + std::to_string(i) + ".err"));
    }
    const CliRun list = keybox({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The newline is part of the search, so "item1" is not found in "item10".
    for (int i = 0; i < Adds; ++i)
        EXPECT_NE(list.out.find("item" + std::to_string(i) + "\n"), std::string::npos) << list.out;
    // 21 records, 6909 bytes: two adds that wrote to the same place would leave the file shorter.
    EXPECT_EQ(std::filesystem::file_size(box), (1u + Adds) * 329u);
}

TEST_F(KeyboxCommandTest, WithoutFileOptionTheSettingsNameTheKeyBox) {
    // No setting: the key box of the Kelvora home.
    ASSERT_EQ(runCli(home.path(), {"keybox", "--password-file", pw("pw"), "init"}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(home / "MyBox.dat"));

    // A setting that names an existing file.
    init();
    // MyBox.dat still exists from the first half, so finding the new item in box.dat shows that
    // the setting goes before the default.
    writeFile("Kelvora.ini", "[COMMON]\nKeyBoxFile=" + box.string() + "\n");
    ASSERT_EQ(runCli(home.path(), {"keybox", "--password-file", pw("pw"), "add", "via settings"}).exitCode, 0);
    EXPECT_EQ(keybox({"list"}).out, "via settings\n");
}

// The same file is read by the library the desktop program uses.
TEST_F(KeyboxCommandTest, KeyBoxesAreSharedWithTheLibrary) {
    makeKeyBox(box, "secret", {{"from library", "lib text"}});
    EXPECT_EQ(keybox({"show", "from library"}).out, "lib text\n");
    ASSERT_EQ(keybox({"add", "from cli"}).exitCode, 0);
    ASSERT_EQ(keybox({"set", "from cli"}, "cli text\n").exitCode, 0);

    kb::KeyBox read(box, kelvora::crypto::defaultScrambleTable());
    ASSERT_TRUE(read.unlock("secret"));
    // The library gives the names in the order they were added; sorted, "from cli" would come
    // first.
    EXPECT_EQ(read.names(), (std::vector<std::string>{"from library", "from cli"}));
    EXPECT_EQ(read.text("from cli"), "cli text");
}

TEST_F(KeyboxCommandTest, InitOnATerminalAsksTwice) {
    const CliRun mismatch = runCliOnTerminal(home.path(), {"keybox", "--file", box.string(), "init"}, "abc\nabd\n");
    EXPECT_EQ(mismatch.exitCode, 2);
    EXPECT_NE(mismatch.out.find("not same!"), std::string::npos) << mismatch.out;
    // The file is there but empty: it is created before the passwords are compared, and the next
    // run starts from it.
    EXPECT_EQ(std::filesystem::file_size(box), 0u) << "nothing written";

    const CliRun run = runCliOnTerminal(home.path(), {"keybox", "--file", box.string(), "init"}, "secret\nsecret\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("Initialize Password"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Input  password:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Input password again:"), std::string::npos) << run.out;
    // The output holds everything the terminal showed, so typed characters would appear in it if
    // echo were on.
    EXPECT_EQ(run.out.find("secret"), std::string::npos) << "the password must not be echoed";
    // The password file "pw" holds the same word, so this proves that the typed password was the
    // one stored.
    EXPECT_EQ(keybox({"list"}).exitCode, 0);
}

TEST_F(KeyboxCommandTest, PasswdOnATerminalAsksTheNewPasswordTwice) {
    init();
    const std::vector<std::string> passwd = {"keybox", "--file", box.string(), "passwd"};
    const auto before = readBytes(box);
    // The answers are the old password, the new one and its repetition, which differs here only in
    // the case of its last letter.
    const CliRun mismatch = runCliOnTerminal(home.path(), passwd, "secret\nfresh\nfresH\n");
    EXPECT_EQ(mismatch.exitCode, 2) << mismatch.out;
    EXPECT_NE(mismatch.out.find("Input password again:"), std::string::npos) << mismatch.out;
    EXPECT_NE(mismatch.out.find("not same!"), std::string::npos) << mismatch.out;
    EXPECT_EQ(readBytes(box), before) << "nothing written";

    const CliRun run = runCliOnTerminal(home.path(), passwd, "secret\nfresh\nfresh\n");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // The file "new" holds "fresh", the password just typed.
    EXPECT_EQ(keybox({"list"}, {}, "new").exitCode, 0);
}

}  // namespace

namespace {

// The committed key box of tests/golden, read through the program.
TEST_F(KeyboxCommandTest, ShowsTheNotesOfTheGoldenKeyBox) {
    const auto vectors = kelvora::testing::goldenVectors(".kbx");
    // The lines below take the first entry, so the test stops here if there is none, or more than
    // one to choose from.
    ASSERT_EQ(vectors.size(), 1u);
    writeFile("golden", vectors.front().password + "\n");
    // The program works on a copy in the temporary folder, so the committed file stays as it is.
    writeFile("box.dat", readBytes(kelvora::testing::goldenFolder() / vectors.front().file));
    EXPECT_EQ(keybox({"show", "mail"}, {}, "golden").out, "imap.example.org user ada\n");
    EXPECT_EQ(keybox({"show", "bank"}, {}, "golden").out, "PIN 4711 / card 0815\n");
    // The fixture's own password must not open this key box, which shows that the two reads above
    // depended on the golden one.
    EXPECT_EQ(keybox({"show", "mail"}, {}, "pw").exitCode, 3);
}

}  // namespace
