#include "tests/support/KeyBoxes.h"
#include "tests/support/TempDir.h"

#include "core/crypto/Scramble.h"
#include "core/io/Errors.h"
#include "core/io/ProgressState.h"
#include "keybox/KeyBox.h"
#include "keybox/KeyBoxErrors.h"
#include "keybox/ReencryptKeyBox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace kelvora::keybox;
using kelvora::ProgressState;
using kelvora::crypto::defaultScrambleTable;
using kelvora::testing::KeyBoxItems;
using kelvora::testing::makeKeyBox;
using kelvora::testing::readByteVector;
using kelvora::testing::TempDir;

namespace {

class ReencryptKeyBoxTest : public ::testing::Test {
protected:
    void SetUp() override { makeKeyBox(path, "old", items); }

    void expectOpensWith(const std::string& password) {
        KeyBox box(path, defaultScrambleTable());
        ASSERT_TRUE(box.unlock(password)) << password;
        std::vector<std::string> names;
        for (const auto& item : items)
            names.push_back(item.first);
        EXPECT_EQ(box.names(), names);
        for (const auto& [name, text] : items)
            EXPECT_EQ(box.text(name), text) << name;
    }

    // Nothing but the key box itself may remain in its folder.
    void expectNoLeftovers() {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            entries.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(entries, std::vector<std::string>{"MyBox.dat"});
    }

    TempDir dir;
    std::filesystem::path path = dir / "MyBox.dat";
    const KeyBoxItems items = {
        {"mail", "secret one"}, {"no text", ""}, {"long", std::string(100, 'L')}, {"block", std::string(16, 'B')}};
};

TEST_F(ReencryptKeyBoxTest, NewPasswordShowsEveryTextAndOldOneIsRefused) {
    const auto sizeBefore = std::filesystem::file_size(path);
    ReencryptKeyBox(path, "old", "new");
    expectOpensWith("new");
    KeyBox box(path, defaultScrambleTable());
    EXPECT_FALSE(box.unlock("old"));
    EXPECT_TRUE(box.file().read(2).Content.empty()) << "an item without text stays without text";
    box.close();
    EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
    expectNoLeftovers();
}

TEST_F(ReencryptKeyBoxTest, RepeatedChangesKeepTheTexts) {
    ReencryptKeyBox(path, "old", "second");
    ReencryptKeyBox(path, "second", "third");
    expectOpensWith("third");
}

TEST_F(ReencryptKeyBoxTest, CompletesAfterACancelledBatch) {
    ProgressState::global().CancelFlag = ProgressState::Cancel;
    ReencryptKeyBox(path, "old", "new");
    ProgressState::global().reset();
    expectOpensWith("new");
}

TEST_F(ReencryptKeyBoxTest, KeepsThePermissionsOfTheKeyBox) {
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ReencryptKeyBox(path, "old", "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ReencryptKeyBoxTest, ReplacesTheFileALinkPointsTo) {
    const auto link = dir / "link.dat";
    std::filesystem::create_symlink(path, link);
    ReencryptKeyBox(link, "old", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    expectOpensWith("new");
}

// Each failure leaves the key box whole under its old password.
TEST_F(ReencryptKeyBoxTest, FailuresLeaveTheOldFileWhole) {
    const auto before = readByteVector(path);

    EXPECT_THROW(ReencryptKeyBox(path, "wrong", "new"), EKeyBoxPasswordError);
    {
        KeyBoxFile holder = KeyBoxFile::open(path);
        EXPECT_THROW(ReencryptKeyBox(path, "old", "new"), kelvora::EFOpenError) << "another Kelvora holds it";
    }
    EXPECT_THROW(ReencryptKeyBox(dir / "missing", "old", "new"), kelvora::EFOpenError);
    EXPECT_EQ(readByteVector(path), before);
    expectNoLeftovers();
    expectOpensWith("old");
}

// The last record is spoiled, so the failure comes after every other record
// has already been re-encrypted: none of that may reach the key box.
TEST_F(ReencryptKeyBoxTest, DamagedLastRecordStopsTheChangeBeforeAnythingIsReplaced) {
    {
        KeyBoxFile file = KeyBoxFile::open(path);
        file.append(KeyBoxRecord::itemRecord(kelvora::crypto::ScrambleHex("spoiled")));
        KeyBoxRecord spoiled = file.read(file.count() - 1);
        spoiled.Content = "0300000000000000ABCD";  // a ciphertext that is not a whole block
        file.write(file.count() - 1, spoiled);
    }
    const auto before = readByteVector(path);
    EXPECT_THROW(ReencryptKeyBox(path, "old", "new"), EKeyBoxDamagedError);
    EXPECT_EQ(readByteVector(path), before);
    expectNoLeftovers();
}

// An add racing a password change: every add that returned must be in the
// key box afterwards. An add that opened the old file just before it was
// replaced, and got its lock just after, used to write into the replaced file.
TEST_F(ReencryptKeyBoxTest, AddsDuringPasswordChangesAreNeverLost) {
    std::atomic<bool> changing{true};
    std::thread passwd([&] {
        for (int round = 0; round < 60; ++round) {
            for (;;) {
                try {
                    ReencryptKeyBox(path, round % 2 == 0 ? "old" : "new", round % 2 == 0 ? "new" : "old");
                    break;
                } catch (const kelvora::EFOpenError&) {
                    // In use by the adder: try again.
                }
            }
        }
        changing = false;
    });
    std::vector<std::string> added;
    for (int i = 0; changing && i < 400; ++i) {
        const std::string name = "add" + std::to_string(i);
        try {
            KeyBoxFile file = KeyBoxFile::open(path);
            KeyBox box(std::move(file), defaultScrambleTable());
            if (!box.unlock("old") && !box.unlock("new")) continue;
            box.add(name);
            box.close();
            added.push_back(name);
        } catch (const kelvora::EFOpenError&) {
            // In use by the password change: this add did not happen.
        }
    }
    passwd.join();
    KeyBox box(path, defaultScrambleTable());
    ASSERT_TRUE(box.unlock("old"));
    for (const std::string& name : added)
        EXPECT_TRUE(box.contains(name)) << name << " was confirmed and then lost";
    expectNoLeftovers();
}

}  // namespace
