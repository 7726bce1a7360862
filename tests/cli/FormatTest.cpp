// The locked file format against an independent computation (openssl for
// AES-128-ECB and MD5, zlib itself for the compressed stream), in both
// directions, and the files the unlock command must refuse.

#include "CliSandbox.h"
#include "IndependentFormat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string Password = "0123456789abcdef";  // the longest allowed: 16 bytes

std::string lockWith(CliSandbox& box, const std::string& name, const std::string& content, int encryption,
                     int compression) {
    box.write(name, content);
    CliRun run = box.run({"lock", "--encryption", std::to_string(encryption), "--compression",
                          std::to_string(compression), "--password-file", box.passwordFile(Password), name});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return box.read(fs::path(name).stem().string() + ".kvr");
}

TEST(Format, UncompressedLockedFileEqualsTheIndependentComputation) {
    for (int encryption : {0, 1}) {
        for (std::size_t size : {std::size_t{0}, std::size_t{16}, std::size_t{17}, std::size_t{70001}}) {
            SCOPED_TRACE("encryption " + std::to_string(encryption) + ", size " + std::to_string(size));
            CliSandbox box;
            std::string content = mixedContent(size, 11);
            std::string actual = lockWith(box, "report.txt", content, encryption, 0);
            EXPECT_EQ(actual, lockedFile(content, Password, encryption, 0, "report.txt"));
        }
    }
    // The edge sizes of empty sources, stated outright.
    CliSandbox box;
    EXPECT_EQ(lockWith(box, "e1", "", 1, 0).size(), 333u);
    EXPECT_EQ(lockWith(box, "e0", "", 0, 0).size(), 325u);
}

std::string randomContent(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

// The writer deflates 128 KiB blocks on every core; its files must still be
// one standard stream for zlib and openssl at every level, at the block
// boundaries, for data that compresses and data that is stored, and they
// must come back through the unlock command.
TEST(Format, CompressedBodyDecryptsAndInflatesIndependently) {
    constexpr std::size_t Block = 128 * 1024;
    const std::size_t sizes[] = {0, 1, Block - 1, Block, Block + 1, 3 * Block + 5};
    for (const bool random : {false, true}) {
        for (const std::size_t size : sizes) {
            const std::string content = random ? randomContent(size, 31) : mixedContent(size, 12);
            for (int encryption : {0, 1}) {
                for (int compression : {1, 2, 3}) {
                    SCOPED_TRACE(std::string(random ? "random" : "mixed") + ", size " + std::to_string(size) +
                                 ", encryption " + std::to_string(encryption) + ", compression " +
                                 std::to_string(compression));
                    CliSandbox box;
                    std::string locked = lockWith(box, "data.bin", content, encryption, compression);
                    ASSERT_GT(locked.size(), 325u);
                    std::string body = locked.substr(0, locked.size() - 325);
                    std::string stream = encryption == 1 ? decryptPayload(body, Password) : body;
                    EXPECT_EQ(zlibInflate(stream), content);
                    // The rest of the trailer is the independent one, BodySize included.
                    EXPECT_EQ(locked.substr(body.size()),
                              trailer('F', static_cast<char>('0' + encryption), static_cast<char>('0' + compression),
                                      verifierOf(Password), "data.bin", static_cast<std::int64_t>(body.size())));
                    fs::remove(box.work() / "data.bin");
                    CliRun run = box.run({"unlock", "--password-file", box.passwordFile(Password), "data.kvr"});
                    ASSERT_EQ(run.exitCode, 0) << run.err;
                    EXPECT_EQ(box.read("data.bin"), content);
                }
            }
        }
    }
}

TEST(Format, DamagedCompressedBodiesFailAndLeaveNothing) {
    // Both unlock paths: inflating a plain body, and deciphering and
    // inflating an encrypted one on two threads.
    const std::string content = mixedContent(400000, 14);
    for (int encryption : {0, 1}) {
        std::string stream = zlibCompress(content, 2);
        struct Case {
            const char* fault;
            std::string stream;
        };
        std::string flipped = stream;
        flipped[flipped.size() / 2] ^= 0x04;
        const Case cases[] = {{"cut short", stream.substr(0, stream.size() * 2 / 3)},
                              {"cut before the check", stream.substr(0, stream.size() - 2)},
                              {"byte flipped", flipped}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fault) + ", encryption " + std::to_string(encryption));
            const std::string body = encryption == 1 ? encryptedPayload(c.stream, Password) : c.stream;
            const std::string file = body + trailer('F', static_cast<char>('0' + encryption), '2', verifierOf(Password),
                                                    "d.bin", static_cast<std::int64_t>(body.size()));
            CliSandbox box;
            box.write("d.kvr", file);
            CliRun run = box.run({"unlock", "--password-file", box.passwordFile(Password), "d.kvr"});
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.err.find("kelvora-cli: error:"), std::string::npos) << run.err;
            EXPECT_EQ(box.listing(), Names{"d.kvr"});
            EXPECT_EQ(box.leftovers(), Names{});
        }
    }
}

TEST(Format, IndependentlyMadeFilesUnlockAtEveryLevel) {
    // Several of the writer's blocks long: a stream zlib made in one piece
    // must read the same through the two-thread unlock.
    const std::string content = mixedContent(300000, 13);
    for (int encryption : {0, 1}) {
        for (int compression : {0, 1, 2, 3}) {
            for (const std::string& source : {std::string("report.txt"), std::string("")}) {
                SCOPED_TRACE("encryption " + std::to_string(encryption) + ", compression " +
                             std::to_string(compression) + ", size " + std::to_string(source.size()));
                CliSandbox box;
                std::string plain = source.empty() ? std::string() : content;
                // Renamed after locking: the restored file takes the locked
                // file's name and the stored name's extension.
                box.write("renamed.kvr", lockedFile(plain, Password, encryption, compression, "report.txt"));
                CliRun run = box.run({"unlock", "--password-file", box.passwordFile(Password), "renamed.kvr"});
                ASSERT_EQ(run.exitCode, 0) << run.err;
                EXPECT_EQ(box.read("renamed.txt"), plain);
                EXPECT_EQ(box.leftovers(), Names{});
            }
        }
    }
}

TEST(Format, StoredNameWithoutExtensionRestoresWithoutOne) {
    CliSandbox box;
    box.write("pack.kvr", lockedFile("abc", Password, 1, 2, "README"));
    ASSERT_EQ(box.run({"unlock", "--password-file", box.passwordFile(Password), "pack.kvr"}).exitCode, 0);
    EXPECT_EQ(box.read("pack"), "abc");
}

TEST(Format, UnlockRefusesWrongPasswordsAndFilesThatAreNotLocked) {
    struct Row {
        const char* name;
        std::string bytes;
        std::string password;
        int exitCode;
        std::string message;
    };
    const std::string wrongPassword = "Password Error!";
    const std::string format = "File format error, is not Kelvora V1.1 files!";
    std::string locked = lockedFile("secret", Password, 1, 0, "s.txt");
    std::string plainLocked = lockedFile("secret", Password, 0, 0, "s.txt");
    // A self-unlocking program whose BodySize reaches before the start of the file.
    std::string selfUnlocking = std::string(1000, '\x7f') + lockedFile("secret", Password, 1, 0, "s.txt", 'E');
    selfUnlocking.back() = '\x7f';
    std::string badMagic = locked;
    badMagic[locked.size() - 325 + 41] = 'k';  // "kelvora:1.1"
    const std::vector<Row> rows = {
        {"wrong password", locked, "not the password", 3, wrongPassword},
        {"wrong password, body not encrypted", plainLocked, "not the password", 3, wrongPassword},
        {"ordinary file", std::string(400, 'x'), Password, 4, format},
        {"shorter than a trailer", std::string(100, 'x'), Password, 4, format},
        {"self-unlocking program with a damaged trailer", selfUnlocking, Password, 4, format},
        {"magic in another case", badMagic, Password, 4, format},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CliSandbox box;
        box.write("s.kvr", row.bytes);
        CliRun run = box.run({"unlock", "--password-file", box.passwordFile(row.password), "s.kvr"});
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kelvora-cli: error: " + row.message);
        EXPECT_EQ(box.listing(), Names{"s.kvr"});
        EXPECT_EQ(box.read("s.kvr"), row.bytes);
        EXPECT_EQ(box.leftovers(), Names{});
    }
}

}  // namespace
}  // namespace kelvora::testing
