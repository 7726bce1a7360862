/*
 * Drives key boxes in the strong format through their whole life: creating, editing, reopening,
 * upgrading from the classic format, changing the password and refusing damage. Most tests build a
 * box at one path in a fresh temporary folder, change it through KeyBox, then judge the raw bytes
 * of the file as well as what a reopened box returns. An open box holds its file, so a box has to
 * be closed or leave its scope before the same path is opened again. Several tests address fixed
 * byte offsets of the header, so a change of the layout has to be carried into them.
 */
#include "tests/keybox/IndependentStrongKeyBox.h"
#include "tests/support/Files.h"
#include "tests/support/KeyBoxes.h"
#include "tests/support/TempDir.h"

#include "core/crypto/Scramble.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/KeyBoxPassword.h"
#include "keybox/ReencryptKeyBox.h"
#include "keybox/StrongKeyBox.h"
#include "keybox/UpgradeKeyBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <stdexcept>

using namespace kelvora::keybox;
using kelvora::crypto::defaultScrambleTable;
using kelvora::testing::KeyBoxItems;
using kelvora::testing::makeKeyBox;
using kelvora::testing::readByteVector;
using kelvora::testing::TempDir;
using kelvora::testing::writeBytes;
namespace strong = kelvora::strong;
namespace independent = kelvora::testing::independent;

namespace {

// The least Argon2id the format allows: the tests are about the box, not
// the key derivation.
constexpr strong::KdfParams Cheap{8, 1};

// Creates the file, seals an empty box into it, then hands the same open file to a KeyBox and adds
// the items one by one. Names have to be distinct ignoring case and within the length limits,
// because add and setText throw otherwise and the exception leaves the helper.
void makeStrongKeyBox(const std::filesystem::path& path, const std::string& password, const KeyBoxItems& items = {}) {
    KeyBoxFile file = KeyBoxFile::create(path);
    InitStrongKeyBox(file, password, Cheap);
    KeyBox box(std::move(file), defaultScrambleTable());
    // Throwing ends the calling test at once, whereas a fatal gtest assertion in a helper would
    // only return from the helper and let the test run on with a broken box.
    if (!box.unlock(password)) throw std::logic_error("a new strong key box refuses its own password");
    for (const auto& [name, text] : items) {
        box.add(name);
        box.setText(name, text);
    }
    box.close();
}

// Returns the notes in the order of the box, so comparing the result with a list checks order as
// well as content. The box has to be unlocked, since names() throws before that. A listed name
// without a text shows up as "<missing>" and can't be mistaken for an empty text.
KeyBoxItems itemsOf(KeyBox& box) {
    KeyBoxItems items;
    for (const std::string& name : box.names())
        items.emplace_back(name, box.text(name).value_or("<missing>"));
    return items;
}

class StrongKeyBoxTest : public ::testing::Test {
protected:
    // The checks here are not fatal: after a refused password the caller still receives a box, but
    // a locked one. The returned box keeps the file held until it is closed or destroyed.
    KeyBox openBox(const std::string& password = "pw") {
        KeyBox box(path, defaultScrambleTable());
        EXPECT_TRUE(box.isStrong());
        EXPECT_TRUE(box.unlock(password));
        return box;
    }

    // The folder has to be declared before the path, because members are initialised in
    // declaration order and the path is built from the folder.
    TempDir dir;
    std::filesystem::path path = dir / "MyBox.dat";
};

TEST_F(StrongKeyBoxTest, NotesAreAddedSetRemovedAndReadBackAfterReopening) {
    makeStrongKeyBox(path, "pw");
    // A box without notes has exactly the smallest size the format allows, and a new box can be
    // read and written by its owner alone (0600).
    EXPECT_EQ(std::filesystem::file_size(path), StrongMinSize);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        // The inner scope destroys the box and so releases the file. Without it the reopening
        // further down would meet a file that is still held.
        KeyBox box = openBox();
        box.add("mail");
        box.add("bank");
        // Names are compared without regard to case, so "MAIL" collides with "mail". The next line
        // is one byte over the limit of 20 for a name, and the 101 bytes further down are one over
        // the limit of 100 for a text.
        EXPECT_THROW(box.add("MAIL"), EKeyBoxExistsError);
        EXPECT_THROW(box.add(std::string(21, 'x')), EKeyBoxNameError);
        EXPECT_TRUE(box.setText("mail", "hunter2"));
        // Setting the text of an unknown name reports false and adds no note, which the full list
        // after reopening confirms.
        EXPECT_FALSE(box.setText("nobody", "x"));
        EXPECT_THROW(box.setText("bank", std::string(101, 'y')), EKeyBoxTextError);
        box.add("gone");
        EXPECT_TRUE(box.remove("gone"));
        EXPECT_FALSE(box.remove("gone"));
    }
    KeyBox box = openBox();
    // The exact list also proves that the refused calls left no trace: no "nobody", no over-long
    // name, and "bank" still has the empty text it got when it was added.
    EXPECT_EQ(itemsOf(box), (KeyBoxItems{{"mail", "hunter2"}, {"bank", ""}}));
    // An unknown name gives no value at all, which differs from the empty string of a note without
    // text.
    EXPECT_EQ(box.text("nobody"), std::nullopt);
    // Nothing of a note is readable in the file.
    const std::vector<std::uint8_t> bytes = readByteVector(path);
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("mail"), std::string::npos);
    EXPECT_EQ(raw.find("hunter2"), std::string::npos);
}

TEST_F(StrongKeyBoxTest, AWrongPasswordOpensNothingAndLeavesTheFile) {
    makeStrongKeyBox(path, "pw", {{"a", "b"}});
    const auto before = readByteVector(path);
    KeyBox box(path, defaultScrambleTable());
    // The attempt differs from the real password only in the case of one letter. After it the box
    // stays locked, so both reading the names and setting a new password have to throw.
    EXPECT_FALSE(box.unlock("pW"));
    EXPECT_THROW(box.names(), EKeyBoxError);
    EXPECT_THROW(box.setPassword("nope"), EKeyBoxPasswordError);
    // The box must let go of the file before KeyBoxFile::open below can take it.
    box.close();
    EXPECT_EQ(readByteVector(path), before);
    KeyBoxFile file = KeyBoxFile::open(path);
    EXPECT_FALSE(passwordMatches(file, "pW"));
    EXPECT_TRUE(passwordMatches(file, "pw"));
    EXPECT_FALSE(needsPassword(file));
    EXPECT_FALSE(isForeignFile(file));
}

// Every save has its own save key and wrap nonce under the one password key
// derived at opening: two saves of the same notes share no sealed byte.
TEST_F(StrongKeyBoxTest, EverySaveWrapsAFreshKeyWithAFreshNonceUnderTheSameSalt) {
    makeStrongKeyBox(path, "pw", {{"a", "same"}});
    // A set drops duplicates, so six entries after six saves mean that no two saves produced the
    // same value.
    std::set<std::vector<std::uint8_t>> nonces, wrapped, sealed;
    std::vector<std::uint8_t> salt;
    KeyBox box = openBox();
    for (int i = 0; i < 6; ++i) {
        // Setting the text it already has must still count as a change and write the file. If such
        // a call were skipped, the sets would end up with fewer than six entries.
        ASSERT_TRUE(box.setText("a", "same"));
        const auto bytes = readByteVector(path);
        // The offsets follow the header: 16 bytes of salt from 20, 12 of nonce from 36, 48 of
        // wrapped key with its tag from 48. The four CRC bytes from 96 are left out, and the
        // sealed notes run from 100 to the end. The salt is taken from the first round and must
        // stay the same, because the password key derived at opening depends on it.
        if (salt.empty()) salt.assign(bytes.begin() + 20, bytes.begin() + 36);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 36), salt);
        nonces.emplace(bytes.begin() + 36, bytes.begin() + 48);
        wrapped.emplace(bytes.begin() + 48, bytes.begin() + 96);
        sealed.emplace(bytes.begin() + 100, bytes.end());
    }
    EXPECT_EQ(nonces.size(), 6u);
    EXPECT_EQ(wrapped.size(), 6u);
    EXPECT_EQ(sealed.size(), 6u);
}

// The file is replaced whole by each save and stays held: a second opener
// waits, and meets the new file, not the one that was replaced.
TEST_F(StrongKeyBoxTest, SavesKeepTheLockAcrossTheReplacedFile) {
    makeStrongKeyBox(path, "pw");
    KeyBox box = openBox();
    box.add("one");
    // The opener gives up after 100 milliseconds. The same check follows a second save, because
    // each save puts a new file at the path and the lock has to be on that one too.
    EXPECT_THROW(KeyBoxFile::open(path, {std::chrono::milliseconds(100), {}}), kelvora::EFileInUse);
    box.add("two");
    EXPECT_THROW(KeyBoxFile::open(path, {std::chrono::milliseconds(100), {}}), kelvora::EFileInUse);
    box.close();
    KeyBox again = openBox();
    EXPECT_EQ(again.names(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(StrongKeyBoxTest, UpgradeKeepsEveryNoteByteForByteAndAsksTheRightPassword) {
    // Texts of every length class, bytes over 127, a name at its 20 bytes.
    const KeyBoxItems items = {{"mail", "hunter2"},
                               {"empty", ""},
                               {"exactly sixteen!", std::string(16, 'z')},
                               {"12345678901234567890", std::string(100, '\x7e')},
                               {"utf8 \xc3\xa9t\xc3\xa9", "caf\xc3\xa9 \xff\x01 end"}};
    makeKeyBox(path, "pw", items);
    const auto classic = readByteVector(path);
    ::chmod(path.c_str(), 0640);

    EXPECT_THROW(UpgradeKeyBox(path, "wrong", defaultScrambleTable(), false, Cheap), EKeyBoxPasswordError);
    EXPECT_EQ(readByteVector(path), classic) << "a wrong password changes nothing";

    // The fourth argument asks for a backup of the classic file. It has to be a byte for byte
    // copy, lying beside the box with ".classic" added to the whole file name.
    const UpgradeResult result = UpgradeKeyBox(path, "pw", defaultScrambleTable(), true, Cheap);
    EXPECT_EQ(result.notes, items.size());
    ASSERT_TRUE(result.backup);
    EXPECT_EQ(*result.backup, std::filesystem::path(path.string() + ".classic"));
    EXPECT_EQ(readByteVector(*result.backup), classic);
    // The mode 0640 was set before the upgrade. A newly created strong box gets 0600, so the
    // upgrade has to carry the old mode over to the file it writes.
    EXPECT_EQ(
        std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read)
        << "the box keeps its mode";

    KeyBox box = openBox();
    EXPECT_EQ(itemsOf(box), items);
    box.close();
    // The box is strong by now, and upgrading it again is refused even with the right password.
    EXPECT_THROW(UpgradeKeyBox(path, "pw", defaultScrambleTable(), false, Cheap), EKeyBoxError);

    // A second upgrade with a backup does not overwrite the first backup.
    makeKeyBox(path, "pw", {{"x", "y"}});
    const UpgradeResult second = UpgradeKeyBox(path, "pw", defaultScrambleTable(), true, Cheap);
    ASSERT_TRUE(second.backup);
    // Since ".classic" is taken, the second backup gets a number, and the first one must still
    // hold the bytes of the first classic box.
    EXPECT_EQ(*second.backup, std::filesystem::path(path.string() + ".classic.2"));
    EXPECT_EQ(readByteVector(*result.backup), classic);
}

TEST_F(StrongKeyBoxTest, UpgradeRefusesADamagedClassicBoxAndWritesNothing) {
    makeKeyBox(path, "pw", {{"a", "text"}, {"b", "text"}});
    {
        KeyBoxFile file = KeyBoxFile::open(path);
        KeyBoxRecord record = file.read(2);
        // "ZZ" takes the place of two hex digits, so the record keeps its length but its content
        // can't be decoded. It belongs to the last item, so the damage comes after a note that
        // still reads well. The block then releases the file for the upgrade.
        record.Content = "ZZ" + record.Content.substr(2);
        file.write(2, record);
    }
    const auto before = readByteVector(path);
    EXPECT_THROW(UpgradeKeyBox(path, "pw", defaultScrambleTable(), true, Cheap), EKeyBoxDamagedError);
    EXPECT_EQ(readByteVector(path), before);
    // The missing backup shows that the whole classic box is checked before the first file is
    // written, not only before the box itself is replaced.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".classic"));
}

TEST_F(StrongKeyBoxTest, PasswordChangeGivesANewSaltAndKeepsTheNotes) {
    makeStrongKeyBox(path, "pw", {{"a", "one"}, {"b", "two"}});
    const auto before = readByteVector(path);
    EXPECT_THROW(ReencryptKeyBox(path, "wrong", "new"), EKeyBoxPasswordError);
    EXPECT_EQ(readByteVector(path), before);
    ReencryptKeyBox(path, "pw", "new");
    const auto after = readByteVector(path);
    // These 16 bytes are the salt. It stays the same over ordinary saves but has to change with
    // the password.
    EXPECT_NE(std::vector<std::uint8_t>(after.begin() + 20, after.begin() + 36),
              std::vector<std::uint8_t>(before.begin() + 20, before.begin() + 36));
    KeyBox box(path, defaultScrambleTable());
    // The refused old password comes first on purpose of the check: the same box object must still
    // accept the right one afterwards.
    EXPECT_FALSE(box.unlock("pw"));
    EXPECT_TRUE(box.unlock("new"));
    EXPECT_EQ(itemsOf(box), (KeyBoxItems{{"a", "one"}, {"b", "two"}}));
}

// A damaged or changed box is refused whole, in every region, and the file
// is left exactly as it was.
TEST_F(StrongKeyBoxTest, TamperedBoxesAreRefusedWholeAndLeftAsTheyAre) {
    makeStrongKeyBox(path, "pw", {{"mail", "hunter2"}, {"bank", "1234"}});
    const std::vector<std::uint8_t> good = readByteVector(path);
    // The notes end where their authentication tag starts, and that tag fills the last TagSize
    // bytes of the file.
    const std::size_t bodyEnd = good.size() - strong::TagSize;
    struct Region {
        const char* name;
        std::size_t at;
    };
    // Each offset lies inside the field it names. The header fields reach up to the CRC at 96 to
    // 99 and the sealed notes start at 100, so a change of the layout needs new offsets here.
    const Region regions[] = {{"magic", 3},          {"version", 8},
                              {"key derivation", 9}, {"flags", 10},
                              {"lanes", 11},         {"memory", 13},
                              {"passes", 16},        {"salt", 27},
                              {"wrap nonce", 40},    {"wrapped key", 60},
                              {"wrap tag", 90},      {"header CRC", 97},
                              {"notes", 104},        {"notes tag", bodyEnd + 3}};
    // Fourteen regions, each flipped and cut, give 28 damaged boxes. Every round starts from the
    // good bytes, so one damage never adds to another.
    for (const Region& region : regions) {
        for (const bool truncate : {false, true}) {
            SCOPED_TRACE(std::string(region.name) + (truncate ? " cut" : " flipped"));
            std::vector<std::uint8_t> bad = good;
            if (truncate) {
                // Cutting keeps only the bytes before the offset: "magic" leaves a file of 3
                // bytes, and "notes tag" leaves the notes with the first 3 bytes of their tag.
                bad.resize(region.at);
            } else {
                bad[region.at] ^= 0x10;
            }
            writeBytes(path, std::string(bad.begin(), bad.end()));
            bool refused = false;
            try {
                // The box lives only inside the try block, so it is closed before the file is
                // compared with the damaged bytes and before the next round writes to the path.
                KeyBox box(path, defaultScrambleTable());
                // A changed magic makes a file that is no key box of any kind.
                refused = !box.unlock("pw");
                if (!refused) ADD_FAILURE() << "opened: " << box.names().size() << " notes";
            } catch (const EKeyBoxDamagedError& error) {
                refused = true;
                // Two outcomes count as refusal: unlock returning false, or a damage error whose
                // message says so.
                EXPECT_NE(std::string(error.what()).find("damaged"), std::string::npos);
            }
            EXPECT_TRUE(refused);
            EXPECT_EQ(readByteVector(path), bad) << "the file was changed";
        }
    }
}

// A box the format allows but this reader does not know (valid CRC): told as
// made by a newer Kelvora, not as damage or a wrong password.
TEST_F(StrongKeyBoxTest, ALaterVersionIsToldApart) {
    strong::PasswordKey key = newPasswordKey("pw", Cheap);
    std::vector<std::uint8_t> box = sealStrongKeyBox({}, key);
    box[8] = 2;
    // The CRC covers the 96 bytes before it and has to be computed after the version byte is
    // changed. It is stored with its lowest byte first, so 0x11223344 becomes 44 33 22 11 at
    // offsets 96 to 99.
    const std::uint32_t crc = independent::crc32Of(std::span(box).first(96));
    for (int i = 0; i < 4; ++i)
        box[96 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    // With the CRC corrected, the version is the only thing left to object to. The tamper test
    // flips the same byte but leaves the CRC stale, and there the box has to be refused as
    // damaged, so the two cases are told apart by the CRC.
    EXPECT_THROW(openStrongKeyBox(box, key), EKeyBoxUnsupportedError);
}

TEST(StrongKeyBoxNotes, TheNoteListParsesExactlyWhatIsWritten) {
    // Lengths are stored in one byte, so 255 is the longest name or text the list can carry. That
    // is more than KeyBox accepts, whose own limits are 20 and 100.
    const Notes notes = {{"a", ""}, {std::string(255, 'n'), std::string(255, 't')}, {"\x01\xff", "x"}};
    const auto plain = serializeNotes(notes);
    EXPECT_EQ(parseNotes(plain), notes);
    // A list is a count of four bytes, lowest first, then for each note a length byte with the
    // name and a length byte with the text. {1, 0, 0, 0, 1, 'a', 2, 'b'} announces a text of two
    // bytes and holds one. The last entry announces 4294967295 notes and holds one, so the count
    // can't be trusted before the notes have been read.
    const std::vector<std::vector<std::uint8_t>> bad = {{},
                                                        {1, 0, 0},
                                                        {1, 0, 0, 0},                  // one note, none there
                                                        {1, 0, 0, 0, 0, 0},            // an empty name
                                                        {1, 0, 0, 0, 1, 'a', 2, 'b'},  // a text cut short
                                                        {0, 0, 0, 0, 7},               // a byte after the last note
                                                        {0xff, 0xff, 0xff, 0xff, 1, 'a', 0}};
    for (const auto& bytes : bad)
        EXPECT_THROW(parseNotes(bytes), EKeyBoxDamagedError) << bytes.size();
}

// The format from docs/file-formats.md alone, with libsodium: a box Kelvora
// wrote opens, and a box written there opens in Kelvora.
TEST_F(StrongKeyBoxTest, AnIndependentReaderAndWriterAgreeWithKelvora) {
    makeStrongKeyBox(path, "pw", {{"mail", "hunter2"}, {"empty", ""}, {"bytes", "\xc3\xa9\xff"}});
    const std::optional<independent::Box> read = independent::readBox(readByteVector(path), "pw");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->notes, (independent::NoteList{{"mail", "hunter2"}, {"empty", ""}, {"bytes", "\xc3\xa9\xff"}}));
    EXPECT_EQ(read->memoryKiB, Cheap.memoryKiB);
    EXPECT_FALSE(independent::readBox(readByteVector(path), "wrong"));

    const independent::NoteList written = {{"from", "outside"}, {"second", std::string(100, 'q')}};
    // 16 KiB and 2 passes differ from the 8 and 1 used elsewhere, so the box opens only if the
    // reader takes the cost from the header. The header can be read before unlocking.
    writeBytes(path, independent::writeBox(written, "outside pw", 16, 2));
    KeyBox box(path, defaultScrambleTable());
    ASSERT_TRUE(box.isStrong());
    EXPECT_EQ(box.strongHeader().params, (strong::KdfParams{16, 2}));
    ASSERT_TRUE(box.unlock("outside pw"));
    EXPECT_EQ(itemsOf(box), (KeyBoxItems{{"from", "outside"}, {"second", std::string(100, 'q')}}));
    // And Kelvora's save of it reads back outside again.
    box.add("third");
    box.close();
    const auto again = independent::readBox(readByteVector(path), "outside pw");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->notes.size(), 3u);
    // A new note goes to the end of the list and starts with an empty text.
    EXPECT_EQ(again->notes.back(), (std::pair<std::string, std::string>{"third", ""}));
}

TEST_F(StrongKeyBoxTest, PeekingFindsTheHeaderOfStrongBoxesOnly) {
    makeStrongKeyBox(path, "pw");
    // Peeking needs no password. A classic box and a missing file both give an empty result
    // instead of an exception.
    ASSERT_TRUE(peekStrongHeader(path));
    EXPECT_EQ(peekStrongHeader(path)->params, Cheap);
    makeKeyBox(dir / "classic.dat", "pw");
    EXPECT_FALSE(peekStrongHeader(dir / "classic.dat"));
    EXPECT_FALSE(peekStrongHeader(dir / "missing.dat"));
}

}  // namespace
