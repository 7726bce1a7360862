/*
 * Checks the key box file as a row of 329-byte records: reading, appending, removing and finding
 * them, and how the file is opened, created and locked. buildFile writes the starting bytes
 * through KeyBoxRecord, without KeyBoxFile, and storedNames reads the items back through it.
 * Record 0 is the password record, so items start at position 1. Each test works in its own
 * temporary folder.
 */
#include "tests/support/TempDir.h"

#include "core/io/Errors.h"
#include "keybox/KeyBoxFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using kelvora::keybox::KeyBoxFile;
using kelvora::keybox::KeyBoxRecord;
using kelvora::testing::readByteVector;
using kelvora::testing::TempDir;
using kelvora::testing::writeBytes;

namespace {

// A key box of a password record and items whose stored names are the given
// texts, followed by `trailing` bytes of 0xEE that make no whole record.
void buildFile(const std::filesystem::path& path, const std::vector<std::string>& names, std::size_t trailing) {
    // The records are joined in memory and written in one go. Each item's content is "C" and its
    // name, which lets storedNames notice a name that was separated from its content.
    std::vector<std::uint8_t> bytes;
    const auto add = [&](const KeyBoxRecord& record) {
        const auto raw = record.toBytes();
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    };
    add(KeyBoxRecord::passwordRecord("pw"));
    for (const auto& name : names) {
        KeyBoxRecord item = KeyBoxRecord::itemRecord(name);
        item.Content = "C" + name;
        add(item);
    }
    bytes.insert(bytes.end(), trailing, 0xEE);
    writeBytes(path, bytes);
}

// Walks the records by position, so the result also shows their order. The password record is
// skipped because it is no item.
std::vector<std::string> storedNames(KeyBoxFile& file) {
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < file.count(); ++i) {
        const KeyBoxRecord record = file.read(i);
        if (record.isItemRecord()) {
            EXPECT_EQ(record.Content, "C" + record.ItemName) << "record moved without its content";
            names.push_back(record.ItemName);
        }
    }
    return names;
}

// One row of the table below: the starting file, the action on it, and what must hold afterwards.
// `records` counts the password record too, and `size` is the length in bytes after closing.
struct RecordCase {
    const char* title;
    std::vector<std::string> items;
    bool empty;  // a file of 0 bytes instead of a password record and the items
    std::size_t trailing;
    std::function<void(KeyBoxFile&)> action;
    std::int64_t records;
    std::uintmax_t size;
    std::vector<std::string> namesAfter;
};

// The action that removes the item `name`, which must be there.
std::function<void(KeyBoxFile&)> removing(const char* name) {
    return [name](KeyBoxFile& file) { EXPECT_TRUE(file.remove(name)); };
}

TEST(KeyBoxFile, RecordOperations) {
    // Sizes follow from 329 bytes a record: a password record and three items take 1316 bytes, and
    // removing one item leaves 3 * 329 = 987.
    const std::vector<RecordCase> cases = {
        {"empty file", {}, true, 0, [](KeyBoxFile&) {}, 0, 0, {}},
        {"only the password record", {}, false, 0, [](KeyBoxFile&) {}, 1, 329, {}},
        {"remove the first of three items", {"AA", "BB", "CC"}, false, 0, removing("AA"), 3, 3 * 329, {"BB", "CC"}},
        {"remove the middle item", {"AA", "BB", "CC"}, false, 0, removing("BB"), 3, 3 * 329, {"AA", "CC"}},
        {"remove the last item", {"AA", "BB", "CC"}, false, 0, removing("CC"), 3, 3 * 329, {"AA", "BB"}},
        {"remove an unknown name",
         {"AA"},
         false,
         0,
         [](KeyBoxFile& f) { EXPECT_FALSE(f.remove("ZZ")); },
         2,
         658,
         {"AA"}},
        {"700 bytes hold two records", {"AA"}, false, 42, [](KeyBoxFile&) {}, 2, 700, {"AA"}},
        {"appending writes over the trailing piece",
         {"AA"},
         false,
         42,
         [](KeyBoxFile& f) {
             // The file starts with 2 * 329 + 42 = 700 bytes. The new record has to begin at 658,
             // over the 42 trailing bytes, so the file ends at 987 and not at 1029.
             KeyBoxRecord item = KeyBoxRecord::itemRecord("BB");
             item.Content = "CBB";
             f.append(item);
         },
         3,
         3 * 329,
         {"AA", "BB"}},
        {"removing cuts the trailing piece off", {"AA", "BB"}, false, 42, removing("AA"), 2, 658, {"BB"}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        const auto path = dir / "MyBox.dat";
        if (c.empty) {
            writeBytes(path, std::string_view{});
        } else {
            buildFile(path, c.items, c.trailing);
        }
        KeyBoxFile file = KeyBoxFile::open(path);
        c.action(file);
        EXPECT_EQ(file.count(), c.records);
        EXPECT_EQ(storedNames(file), c.namesAfter);
        // The size is taken from the file system only after the file has been closed.
        file.close();
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
    }
}

TEST(KeyBoxFile, FindComparesStoredNamesExactly) {
    TempDir dir;
    buildFile(dir / "box", {"0A1B", "0a1b", "0A1B"}, 0);
    KeyBoxFile file = KeyBoxFile::open(dir / "box");
    EXPECT_EQ(file.find("0A1B"), 1);  // the first of two equal names
    EXPECT_EQ(file.find("0a1b"), 2);
    EXPECT_EQ(file.find("0A1"), std::nullopt);
    EXPECT_EQ(file.find(""), 0) << "an empty name is the password record's";
}

TEST(KeyBoxFile, PositionsOutsideTheFileAreRefused) {
    TempDir dir;
    // Two whole records and 10 more bytes: positions 0 and 1 exist, and position 2 would start at
    // the incomplete piece.
    buildFile(dir / "box", {"AA"}, 10);
    KeyBoxFile file = KeyBoxFile::open(dir / "box");
    EXPECT_THROW(file.read(2), kelvora::EReadError) << "the trailing piece is not a record";
    EXPECT_THROW(file.read(-1), kelvora::EReadError);
    // With two records, a write at 3 would leave position 2 unfilled.
    EXPECT_THROW(file.write(3, KeyBoxRecord::itemRecord("BB")), kelvora::EWriteError) << "a gap would appear";
    EXPECT_EQ(file.count(), 2);
}

TEST(KeyBoxFile, IsHeldExclusivelyWhileOpen) {
    TempDir dir;
    buildFile(dir / "box", {}, 0);
    {
        // The block limits how long the first holder lives; after it the key box must open again.
        KeyBoxFile first = KeyBoxFile::open(dir / "box");
        // A wait of 0 ms makes the refusal immediate instead of waiting for the holder.
        EXPECT_THROW(KeyBoxFile::open(dir / "box", {std::chrono::milliseconds(0), {}}), kelvora::EFileInUse);
        EXPECT_THROW(KeyBoxFile::create(dir / "box"), kelvora::EFCreateError);
        EXPECT_EQ(first.count(), 1);
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "box"), 329u) << "the refused create must not have emptied it";
    EXPECT_NO_THROW(KeyBoxFile::open(dir / "box"));
}

// A key box another Kelvora holds is waited for; one held past the wait is
// refused as in use, after telling once that it waits.
TEST(KeyBoxFile, OpenWaitsForAKeyBoxThatIsHeld) {
    TempDir dir;
    buildFile(dir / "box", {}, 0);
    // The pointer lets the other thread end the holder's life with reset(), which gives the key
    // box up while this thread is waiting in open.
    auto holder = std::make_unique<KeyBoxFile>(KeyBoxFile::open(dir / "box"));
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.reset();
    });
    // This open starts while the key box is held and has to outlast the 300 ms until its release,
    // so the default wait must be longer than that.
    EXPECT_EQ(KeyBoxFile::open(dir / "box").count(), 1);
    release.join();

    KeyBoxFile held = KeyBoxFile::open(dir / "box");
    // The callback counts its calls. Over a wait of 1500 ms it must run once, not once for each
    // new attempt.
    int told = 0;
    EXPECT_THROW(KeyBoxFile::open(dir / "box", {std::chrono::milliseconds(1500), [&told] { ++told; }}),
                 kelvora::EFileInUse);
    EXPECT_EQ(told, 1);
}

// What cannot be a key box is refused before it is read: a device (a link
// to /dev/zero would be read without end) or a file larger than any key box.
TEST(KeyBoxFile, OpenRefusesDevicesAndHugeFiles) {
    TempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    // The exception is caught by hand because its message is checked as well as its type.
    try {
        KeyBoxFile::open(dir / "zero");
        ADD_FAILURE() << "a device was opened";
    } catch (const kelvora::EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("It is not a regular file."), std::string::npos) << error.what();
    }
    buildFile(dir / "huge", {}, 0);
    // Growing a valid key box to one byte over the limit gives the smallest size that must be
    // refused, and its start is still a proper password record, so only the size can be the
    // reason.
    std::filesystem::resize_file(dir / "huge", KeyBoxFile::MaxFileSize + 1);
    try {
        KeyBoxFile::open(dir / "huge");
        ADD_FAILURE() << "a file of more than 64 MiB was opened";
    } catch (const kelvora::EFOpenError& error) {
        EXPECT_NE(std::string(error.what()).find("It is larger than 64 MiB"), std::string::npos) << error.what();
    }
}

TEST(KeyBoxFile, OpenOrCreate) {
    TempDir dir;
    EXPECT_THROW(KeyBoxFile::open(dir / "missing"), kelvora::EFOpenError);

    KeyBoxFile created = KeyBoxFile::openOrCreate(dir / "new");
    EXPECT_EQ(created.count(), 0);
    created.close();
    // stat gives the file type together with the permissions, so the mask 0777 keeps the
    // permission bits alone. 0600 means reading and writing for the owner and nothing for others.
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a key box is private to its owner";

    buildFile(dir / "old", {"AA"}, 0);
    KeyBoxFile existing = KeyBoxFile::openOrCreate(dir / "old");
    EXPECT_EQ(existing.count(), 2) << "an existing key box is opened, not emptied";

    EXPECT_THROW(KeyBoxFile::openOrCreate(dir.path()), kelvora::EFOpenError) << "a folder is no key box";
}

}  // namespace
