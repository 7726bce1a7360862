/*
 * Checks the key box as its user meets it: unlocking with a password, adding, listing and removing
 * named items, and setting and reading their texts. Names are stored scrambled and texts
 * encrypted, both as hexadecimal, in the records of a KeyBoxFile. Several tests therefore go below
 * KeyBox to look at stored records or to spoil them. A box is closed, or its block left, before
 * the same path is opened again.
 */
#include "tests/support/Golden.h"
#include "tests/support/KeyBoxes.h"
#include "tests/support/TempDir.h"

#include "core/crypto/Scramble.h"
#include "core/io/ProgressState.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

using namespace kelvora::keybox;
using kelvora::ProgressState;
using kelvora::crypto::defaultScrambleTable;
using kelvora::testing::makeKeyBox;
using kelvora::testing::readByteVector;
using kelvora::testing::TempDir;
using kelvora::testing::writeBytes;

namespace {

// Gives each test a new key box with the password "pw". `path` is built from `dir`, so `dir` has
// to stay declared before it; SetUp runs once both exist.
class KeyBoxTest : public ::testing::Test {
protected:
    void SetUp() override { makeKeyBox(path, "pw"); }

    // A failed unlock is recorded as a test failure, but the box is returned all the same and the
    // test goes on.
    KeyBox openBox() {
        KeyBox box(path, defaultScrambleTable());
        EXPECT_TRUE(box.unlock("pw"));
        return box;
    }

    TempDir dir;
    std::filesystem::path path = dir / "MyBox.dat";
};

TEST(KeyBoxPassword, TrimRemovesBlanksAndControlCharactersAtBothEnds) {
    // Blanks inside a password stay, and so does 0x7F, although it is a control character in
    // ASCII; 0x01 at the end is removed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" pw ", "pw"}, {"\t\r\n pw\x01", "pw"}, {"p w", "p w"}, {"   ", ""}, {"", ""}, {"\x7fpw", "\x7fpw"}};
    for (const auto& [typed, trimmed] : cases)
        EXPECT_EQ(trimPassword(typed), trimmed) << typed;
}

TEST(KeyBoxPassword, FirstPasswordWritesOneRecordAndIsChecked) {
    TempDir dir;
    KeyBoxFile file = KeyBoxFile::openOrCreate(dir / "box");
    EXPECT_TRUE(needsPassword(file));
    EXPECT_FALSE(passwordMatches(file, "pw")) << "an empty key box has no password";
    InitKeyBoxPassword(file, "pw");
    EXPECT_FALSE(needsPassword(file));
    EXPECT_TRUE(passwordMatches(file, "pw"));
    EXPECT_FALSE(passwordMatches(file, "pW"));
    // The match does not trim, so a typed password has to go through trimPassword before it gets
    // here.
    EXPECT_FALSE(passwordMatches(file, "pw "));
    file.close();
    EXPECT_EQ(std::filesystem::file_size(dir / "box"), 329u);
}

// A file that is not empty but does not start with a password record is no
// key box (a text file named by mistake), whether or not it holds a whole
// record's bytes: it is refused and kept; an empty one gets its password.
TEST(KeyBoxPassword, InitRefusesAFileThatIsNoKeyBox) {
    TempDir dir;
    // The sizes lie on both sides of one record: 1, 200 and 328 bytes hold none, 329 exactly one,
    // and 5000 hold 15 with 65 bytes left over.
    for (std::size_t size : {std::size_t{1}, std::size_t{200}, std::size_t{328}, std::size_t{329}, std::size_t{5000}}) {
        const std::vector<std::uint8_t> text(size, 't');
        writeBytes(dir / "box", text);
        KeyBoxFile file = KeyBoxFile::open(dir / "box");
        EXPECT_TRUE(isForeignFile(file)) << size;
        EXPECT_THROW(InitKeyBoxPassword(file, "pw"), EKeyBoxForeignFileError) << size;
        file.close();
        // Comparing all bytes shows that the refusal came before anything was written.
        EXPECT_EQ(readByteVector(dir / "box"), text) << size;
    }
    writeBytes(dir / "box", std::string_view{});
    KeyBoxFile file = KeyBoxFile::open(dir / "box");
    EXPECT_FALSE(isForeignFile(file));
    InitKeyBoxPassword(file, "pw");
    EXPECT_TRUE(passwordMatches(file, "pw"));
    EXPECT_EQ(file.count(), 1);
}

TEST_F(KeyBoxTest, WrongPasswordIsRefusedAndChangesNothing) {
    // The whole file is compared, so even a rewritten password record would be noticed.
    const auto before = readByteVector(path);
    KeyBox box(path, defaultScrambleTable());
    EXPECT_FALSE(box.unlock("wrong"));
    EXPECT_FALSE(box.unlock(""));
    box.close();
    EXPECT_EQ(readByteVector(path), before);
}

TEST_F(KeyBoxTest, ItemsRoundTripThroughTheFile) {
    {
        KeyBox box = openBox();
        box.add("mail");
        box.add("bank");
        box.add("empty");
        EXPECT_TRUE(box.setText("mail", "first\nsecond"));
        EXPECT_TRUE(box.setText("bank", "1234"));
        EXPECT_TRUE(box.setText("bank", "5678")) << "saving again rewrites in place";
        // Setting a text does not create an item; a name that is not there gives false.
        EXPECT_FALSE(box.setText("nothing", "x"));
    }
    KeyBox box = openBox();
    EXPECT_EQ(box.names(), (std::vector<std::string>{"mail", "bank", "empty"}));
    EXPECT_EQ(box.text("mail"), "first\nsecond");
    EXPECT_EQ(box.text("bank"), "5678");
    EXPECT_EQ(box.text("empty"), "") << "an item added without text reads back empty";
    EXPECT_EQ(box.text("Mail"), std::nullopt) << "names are found by their exact bytes";
    // The password record and three items make 4, so saving "bank" twice added no record.
    EXPECT_EQ(box.file().count(), 4);
}

TEST_F(KeyBoxTest, StoredFieldsHaveTheirDocumentedSizes) {
    KeyBox box = openBox();
    // The longest name and, below, the longest text show that both fit their fields: 40 of 41
    // bytes for the name and 240 of 250 for the content.
    const std::string name20(20, 'n');
    box.add(name20);
    box.add("blank");
    ASSERT_TRUE(box.setText(name20, std::string(100, 't')));
    ASSERT_TRUE(box.setText("blank", "x"));
    // The text is set to "x" first, so that the empty text has something to replace.
    ASSERT_TRUE(box.setText("blank", ""));

    // Position 0 is the password record, so the first added item is record 1.
    const KeyBoxRecord full = box.file().read(1);
    EXPECT_EQ(full.ItemName.size(), 40u);
    EXPECT_EQ(full.ItemName, kelvora::crypto::ScrambleHex(name20));
    // 100 bytes of text need 7 blocks of 16, which is 112 bytes. With the 8-byte length that makes
    // 120 bytes, or 240 hexadecimal digits.
    EXPECT_EQ(full.Content.size(), 240u) << "8-byte length and 7 blocks, in hexadecimal";
    // 100 is 0x64, and the lowest byte comes first.
    EXPECT_EQ(full.Content.substr(0, 16), "6400000000000000") << "the plain length 100, little-endian";
    EXPECT_TRUE(box.file().read(2).Content.empty()) << "an empty text is stored empty, not encrypted";
    EXPECT_EQ(box.text(name20), std::string(100, 't'));
}

TEST_F(KeyBoxTest, NamesAreOneToTwentyBytes) {
    const std::string e = "\xC3\xA9";  // "é", two bytes in UTF-8
    struct Case {
        std::string name;
        bool accepted;
    };
    // The limit counts bytes, not characters: ten "é" take 20 bytes and are accepted, and one more
    // letter makes 21. A single blank is a valid name, while the empty one is refused.
    const std::vector<Case> cases = {{"", false},
                                     {"a", true},
                                     {" ", true},
                                     {std::string(20, 'b'), true},
                                     {std::string(21, 'c'), false},
                                     {e + e + e + e + e + e + e + e + e + e, true},
                                     {e + e + e + e + e + e + e + e + e + e + "d", false}};
    KeyBox box = openBox();
    for (const Case& c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(box.add(c.name)) << c.name;
            EXPECT_TRUE(box.contains(c.name)) << c.name;
        } else {
            EXPECT_THROW(box.add(c.name), EKeyBoxNameError) << c.name;
        }
    }
    // Four accepted names and the password record; a refused name leaves no record behind.
    EXPECT_EQ(box.file().count(), 5);
}

TEST_F(KeyBoxTest, NameThatDiffersOnlyInCaseIsRefused) {
    KeyBox box = openBox();
    box.add("Bank");
    try {
        // Adding ignores case when it looks for a duplicate, although text() finds a name only by
        // its exact bytes.
        box.add("bANK");
        FAIL() << "a duplicate was accepted";
    } catch (const EKeyBoxExistsError& error) {
        EXPECT_STREQ(error.what(), "exists name ");
    }
    EXPECT_EQ(box.file().count(), 2);
}

TEST_F(KeyBoxTest, TextsThatWouldComeBackCutAreRefused) {
    KeyBox box = openBox();
    box.add("a");
    ASSERT_TRUE(box.setText("a", "kept"));
    // 100 bytes is the longest text that is accepted, so 101 is the first length refused.
    EXPECT_THROW(box.setText("a", std::string(101, 'x')), EKeyBoxTextError);
    // The explicit length 5 keeps the zero byte and what follows it in the string; without it the
    // string would end at "ab".
    EXPECT_THROW(box.setText("a", std::string("ab\0cd", 5)), EKeyBoxTextError);
    EXPECT_EQ(box.text("a"), "kept");
}

TEST_F(KeyBoxTest, RemovingKeepsTheOthersInOrder) {
    KeyBox box = openBox();
    for (const char* name : {"one", "two", "three"})
        box.add(name);
    // Only the last item gets a text, so reading it after the removal shows that the content moved
    // along with its name.
    box.setText("three", "3");
    EXPECT_TRUE(box.remove("one"));
    EXPECT_FALSE(box.remove("one"));
    EXPECT_EQ(box.names(), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(box.text("three"), "3");
    box.close();
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 329u);
}

TEST_F(KeyBoxTest, TextsWorkWhileACancelledBatchLeftItsFlagSet) {
    // This state is shared by the whole process. It is set as if a batch had been cancelled, with
    // 7 as a mark that any change to the counter would disturb.
    ProgressState& progress = ProgressState::global();
    progress.reset();
    progress.BytesDone = 7;
    progress.CancelFlag = ProgressState::Cancel;
    KeyBox box = openBox();
    box.add("a");
    EXPECT_TRUE(box.setText("a", std::string(40, 'z')));
    EXPECT_EQ(box.text("a"), std::string(40, 'z'));
    EXPECT_EQ(progress.BytesDone.load(), 7) << "text encryption leaves the workers' progress alone";
    EXPECT_EQ(progress.State.load(), 0);
    // Resetting keeps the cancel flag from reaching tests that run later in the same process.
    progress.reset();
}

TEST_F(KeyBoxTest, ScrambleTableDecidesTheStoredNames) {
    const kelvora::crypto::ScrambleTable other = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        KeyBox box(path, other);
        ASSERT_TRUE(box.unlock("pw"));
        box.add("name");
        EXPECT_EQ(box.file().read(1).ItemName, kelvora::crypto::ScrambleHex("name", other));
    }
    // This box is not unlocked: listing the names takes the right table but no password.
    KeyBox box(path, other);
    EXPECT_EQ(box.names(), std::vector<std::string>{"name"});
}

// Fixtures named after their fault: each is read without a crash and reported.
TEST_F(KeyBoxTest, DamagedRecordsAreReportedNotFatal) {
    {
        KeyBox box = openBox();
        // Added in this order after the password record, the items are records 1 to 4, the
        // positions used below.
        for (const char* name : {"good", "badtext", "overlong", "badname"})
            box.add(name);
        box.setText("good", "fine");
        box.setText("badtext", "will be spoiled");
    }
    {
        KeyBoxFile file = KeyBoxFile::open(path);
        KeyBoxRecord spoiled = file.read(2);
        spoiled.Content = "ZZ" + spoiled.Content.substr(2);  // not hexadecimal
        file.write(2, spoiled);
        // The raw bytes are changed because a KeyBoxRecord refuses to write a field that is over
        // its capacity.
        KeyBoxRecord::Bytes overlong = file.readRaw(3);
        overlong[78] = 255;  // content length beyond its 250-byte capacity
        file.writeRaw(3, overlong);
        KeyBoxRecord badName = file.read(4);
        // "QQ" is not hexadecimal, so no name can be recovered from it and the item drops out of
        // the list.
        badName.ItemName = "QQ";
        file.write(4, badName);
    }
    KeyBox box = openBox();
    EXPECT_EQ(box.names(), (std::vector<std::string>{"good", "badtext", "overlong"}));
    // Record 2 is missing here although its text is spoiled: its name and lengths are in order,
    // and the fault shows only when the text is decrypted.
    EXPECT_EQ(box.damagedRecords(), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(box.text("good"), "fine");
    EXPECT_THROW(box.text("badtext"), EKeyBoxDamagedError);
    EXPECT_THROW(box.text("overlong"), EKeyBoxDamagedError);
    EXPECT_TRUE(box.remove("badtext")) << "a damaged item can still be removed";
    // Setting a text replaces the whole content, so the overlong length goes with it and the item
    // can be read again.
    EXPECT_TRUE(box.setText("overlong", "repaired"));
    EXPECT_EQ(box.text("overlong"), "repaired");
}

// A stored name that does not scramble back to itself is listed nowhere:
// listing it would offer an item that no command can reach.
TEST_F(KeyBoxTest, NamesThatCannotBeFoundAgainAreNotListed) {
    {
        KeyBox box = openBox();
        for (const char* name : {"good", "odd", "lower", "cut"})
            box.add(name);
    }
    {
        KeyBoxFile file = KeyBoxFile::open(path);
        // "odd" is record 2, "lower" record 3 and "cut" record 4. Each gets a name fault of its
        // own, while "good" stays untouched as the control.
        KeyBoxRecord odd = file.read(2);
        odd.ItemName += "A";  // a lone last digit
        file.write(2, odd);
        KeyBoxRecord lower = file.read(3);
        // Stored names are compared exactly, so the same digits in lower case no longer equal what
        // scrambling the name gives.
        for (char& c : lower.ItemName)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        file.write(3, lower);
        // The name's length byte is at offset 36, and a value over the capacity can only be put
        // there through the raw bytes.
        KeyBoxRecord::Bytes cut = file.readRaw(4);
        cut[36] = 200;  // name length beyond its 41-byte capacity
        file.writeRaw(4, cut);
    }
    KeyBox box = openBox();
    EXPECT_EQ(box.names(), std::vector<std::string>{"good"});
    EXPECT_EQ(box.damagedRecords(), (std::vector<std::int64_t>{2, 3, 4}));
}

}  // namespace

// The committed key box of tests/golden opens with its password, shows its
// notes, and refuses another password.
TEST(GoldenKeyBox, OpensWithItsPasswordAndShowsItsNotes) {
    const auto vectors = kelvora::testing::goldenVectors(".kbx");
    // The test reads one vector, so a second key box among the golden files has to fail here
    // rather than go unchecked.
    ASSERT_EQ(vectors.size(), 1u);
    const auto& v = vectors.front();
    TempDir dir;
    // The box is opened on a copy, which keeps the committed file out of reach of any write.
    const auto copy = dir / "box";
    writeBytes(copy, kelvora::testing::readBytes(kelvora::testing::goldenFolder() / v.file));
    KeyBox box(copy, defaultScrambleTable());
    // The wrong password is tried first on the same box, so a refused attempt must not stop the
    // right one from working.
    EXPECT_FALSE(box.unlock("not-" + v.password));
    ASSERT_TRUE(box.unlock(v.password));
    // The manifest lists the notes as "name=text;name=text".
    std::vector<std::string> expectedNames;
    std::string rest = v.content;
    // Takes one note off the front each time. From "a=1;b=2" the first note is "a=1", and as 3 is
    // less than 7 the rest becomes "b=2"; that note is as long as the rest, so the rest turns
    // empty and the loop ends.
    while (!rest.empty()) {
        const std::string note = rest.substr(0, rest.find(';'));
        rest = note.size() < rest.size() ? rest.substr(note.size() + 1) : std::string();
        const std::string name = note.substr(0, note.find('='));
        expectedNames.push_back(name);
        EXPECT_EQ(box.text(name), std::optional<std::string>(note.substr(name.size() + 1))) << name;
    }
    auto names = box.names();
    // Both lists are sorted, so the order of the notes in the manifest does not matter.
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
}
