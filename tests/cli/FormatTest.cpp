// What kelvora-cli adds to the locked file format, checked on the committed
// vectors of tests/golden (the format itself, against openssl and zlib, is
// the library's tests/locked/FormatTest.cpp and GoldenTest.cpp): each vector
// unlocks through the program under any name, the program writes the stored
// ones again byte for byte, and the files it must refuse give the right exit
// code and message and leave nothing behind.

#include "tests/support/CliSandbox.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr std::size_t Trailer = 325;

std::string golden(const std::string& name) {
    return readBytes(goldenFolder() / name);
}

TEST(Format, GoldenFilesUnlockUnderTheLockedFilesName) {
    for (const GoldenVector& v : goldenVectors(".kvr")) {
        SCOPED_TRACE(v.file);
        CliSandbox box;
        // Renamed after locking: the restored file takes the locked file's
        // name and the stored name's extension.
        box.write("renamed.kvr", golden(v.file));
        CliRun run = box.run({"unlock", "--password-file", box.passwordFile(v.password), "renamed.kvr"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(box.read("renamed.txt"), golden(v.content));
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

TEST(Format, LockWritesTheStoredGoldenFilesAgain) {
    for (const GoldenVector& v : goldenVectors(".kvr")) {
        if (v.compression != 0) continue;  // a compressed body depends on zlib's choices
        SCOPED_TRACE(v.file);
        CliSandbox box;
        box.write(v.content, golden(v.content));
        CliRun run = box.run({"lock", "--encryption", std::to_string(v.encryption), "--compression", "0",
                              "--password-file", box.passwordFile(v.password), v.content});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(box.read(fs::path(v.content).stem().string() + ".kvr"), golden(v.file));
    }
}

TEST(Format, StoredNameWithoutExtensionRestoresWithoutOne) {
    CliSandbox box;
    box.write("README", "abc");
    const std::string password = box.passwordFile("pw");
    ASSERT_EQ(box.run({"lock", "--password-file", password, "README"}).exitCode, 0);
    fs::rename(box.work() / "README.kvr", box.work() / "pack.kvr");
    fs::remove(box.work() / "README");
    ASSERT_EQ(box.run({"unlock", "--password-file", password, "pack.kvr"}).exitCode, 0);
    EXPECT_EQ(box.read("pack"), "abc");
}

TEST(Format, UnlockRefusesDamagedWrongAndForeignFiles) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string password;
        int exitCode;
        std::string message;  // the first line after "kelvora-cli: error: "; empty: any
    };
    const std::string wrongPassword = "Password Error!";
    const std::string format = "File format error, is not Kelvora V1.1 files!";
    const std::string locked = golden("e1c0.kvr");
    const std::string compressed = golden("e1c2.kvr");
    // A self-unlocking program whose BodySize reaches before the start of the file.
    std::string selfUnlocking = std::string(100, '\x7f') + golden("e1c2.run-tail");
    selfUnlocking.back() = '\x7f';
    std::string badMagic = locked;
    badMagic[locked.size() - Trailer + 41] = 'k';  // "kelvora:1.1"
    std::string flipped = compressed;
    flipped[(compressed.size() - Trailer) / 2] ^= 0x20;
    const std::vector<Row> rows = {
        {"wrong password", locked, "not the password", 3, wrongPassword},
        {"wrong password, body not encrypted", golden("e0c0.kvr"), "not the password", 3, wrongPassword},
        {"ordinary file", std::string(400, 'x'), "golden-e1c0", 4, format},
        {"shorter than a trailer", std::string(100, 'x'), "golden-e1c0", 4, format},
        {"self-unlocking program with a damaged trailer", selfUnlocking, "golden-run", 4, format},
        {"magic in another case", badMagic, "golden-e1c0", 4, format},
        {"compressed body damaged", flipped, "golden-e1c2", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("s.kvr", row.bytes);
        CliRun run = box.run({"unlock", "--password-file", box.passwordFile(row.password), "s.kvr"});
        EXPECT_EQ(run.exitCode, row.exitCode);
        const std::string firstLine = run.err.substr(0, run.err.find('\n'));
        if (row.message.empty()) {
            EXPECT_EQ(firstLine.rfind("kelvora-cli: error: ", 0), 0u) << run.err;
        } else {
            EXPECT_EQ(firstLine, "kelvora-cli: error: " + row.message);
        }
        EXPECT_EQ(box.listing(), Names{"s.kvr"});
        EXPECT_EQ(box.read("s.kvr"), row.bytes);
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

}  // namespace
}  // namespace kelvora::testing
