// Locked files against an independent computation of their bytes, and
// locked files made independently against the unlock worker.

#include "LockedTestSupport.h"
#include "core/io/Errors.h"
#include "core/locked/LockWorker.h"
#include "core/locked/LockedErrors.h"
#include "core/locked/PathRules.h"
#include "core/locked/UnlockWorker.h"

#include <gtest/gtest.h>

namespace kelvora::locked {
namespace {

using testing::Bytes;
using testing::concat;

// Drives LockWorker and UnlockWorker through batch runs and compares the resulting files with
// bytes built by the testing helpers. In the locking tests, content goes through lock(), and the
// returned file is split or compared whole against a body plus a hand-built trailer. The unlocking
// tests go the other way, joining a body and a trailer by hand and checking the restored file or
// the failure. Rounds within a test share one work folder, one temporary folder and one progress
// record, and they reuse file names. Each round therefore removes its outputs before the next one
// starts.
class FormatTest : public testing::BatchFixture {
protected:
    // Must not grow past 16 characters: keyHexOf copies the password into a 16-byte key.
    const std::string password = "0123456789abcdef";  // 16 bytes: the key is the password itself

    // Writes the content as a source file, locks it with the fixture's password and returns the
    // locked bytes. The checks are EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value. The source stays in the folder and is written again by the
    // next call with the same name.
    Bytes lock(const std::string& name, const Bytes& content, const std::string& encryption,
               const std::string& compression) {
        const auto source = file(name, content);
        const BatchResult r = run(job({source}, LockWorker, password, encryption, compression));
        EXPECT_EQ(r.outcome, BatchResult::Outcome::Finished) << r.message;
        EXPECT_EQ(readBytesOf(source), content) << "source changed";
        return readBytesOf(lockedOutputPath(source));
    }
    static Bytes readBytesOf(const std::filesystem::path& p) { return testing::readByteVector(p); }
};

TEST_F(FormatTest, WithoutCompressionTheFileIsExactlyTheIndependentComputation) {
    const std::string verifier = testing::verifierOf(password, temp);
    // The sizes sit around the 16-byte cipher block: 15 and 16 both fill one block, while 17 needs
    // two.
    for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 100000u}) {
        const Bytes content = testing::sampleBytes(size);
        for (const char encryption : {'0', '1'}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", Encryption " << encryption);
            // The trailer's BodySize counts stored bytes, not content bytes. For 17 bytes of
            // content the encrypted body is 8 + 32 = 40, and the plain one is 17.
            const Bytes body = encryption == '1' ? testing::opensslPayload(content, password, temp) : content;
            const Bytes expected =
                concat(body, testing::handTrailer('F', encryption, '0', verifier, "plain.bin", body.size()));
            EXPECT_EQ(lock("plain.bin", content, std::string(1, encryption), "0"), expected);
            // Without this, a lock that wrote nothing could pass on the previous round's file.
            std::filesystem::remove(dir / "plain.kvr");
        }
    }
    // Empty content has no cipher blocks, so only the 8-byte count precedes the 325-byte trailer:
    // 8 + 325 = 333. Unencrypted, the trailer stands alone.
    EXPECT_EQ(lock("empty.txt", {}, "1", "0").size(), 333u);
    EXPECT_EQ(lock("empty2.txt", {}, "0", "0").size(), 325u);
    // A whole block gains no extra padding block, so 16 bytes stay 16, while 17 are filled up to
    // 32.
    EXPECT_EQ(lock("sixteen.txt", Bytes(16, 'a'), "1", "0").size(), 325u + 8 + 16);
    EXPECT_EQ(lock("seventeen.txt", Bytes(17, 'a'), "1", "0").size(), 325u + 8 + 32);
    // The openssl and md5sum helpers put their files in this same temporary folder and remove them
    // after each call, so anything found here is a leftover.
    expectNoTemporaries();
}

// The writer deflates 128 KiB blocks on every core; its files must still be
// one standard stream for zlib and openssl at every level, at the block
// boundaries, for data that compresses and data that is stored.
TEST_F(FormatTest, CompressedBodyDecryptsIndependentlyIntoAZlibStream) {
    constexpr std::size_t Block = 128 * 1024;
    for (const bool noise : {false, true}) {
        // The last size, 393221 bytes, is three full blocks followed by a block of only 5 bytes.
        for (const std::size_t size : {std::size_t{0}, std::size_t{1}, Block - 1, Block, Block + 1, 3 * Block + 5}) {
            const Bytes content =
                noise ? testing::toBytes(testing::noiseContent(size, 31)) : testing::sampleBytes(size, 12);
            for (const char level : {'1', '2', '3'}) {
                for (const char encryption : {'0', '1'}) {
                    SCOPED_TRACE(::testing::Message()
                                 << (noise ? "noise, " : "sample, ") << size << " bytes, Compression " << level
                                 << ", Encryption " << encryption);
                    const Bytes locked = lock("c.bin", content, std::string(1, encryption), std::string(1, level));
                    // Guards the iterator arithmetic below, which needs at least a trailer's
                    // length. The comparison is strict because even empty content compresses to a
                    // few bytes of zlib stream.
                    ASSERT_GT(locked.size(), TrailerSize);
                    const Bytes body(locked.begin(), locked.end() - TrailerSize);
                    // The expected BodySize comes from the body just cut off, because the
                    // compressed length is not fixed in advance. The body itself is judged by what
                    // it inflates to.
                    EXPECT_EQ(Bytes(locked.end() - TrailerSize, locked.end()),
                              testing::handTrailer('F', encryption, level, testing::verifierOf(password, temp), "c.bin",
                                                   body.size()));
                    const Bytes zlibStream =
                        encryption == '1' ? testing::opensslDecryptPayload(body, password, temp) : body;
                    // uncompress succeeds only if the stream reaches its end, its Adler-32 matches
                    // and the output fits in content.size() bytes.
                    EXPECT_EQ(testing::zlibUncompress(zlibStream, content.size()), content);
                    std::filesystem::remove(dir / "c.kvr");
                }
            }
        }
    }
    expectNoTemporaries();
}

// Both unlock paths: inflating a plain body, and deciphering and inflating
// an encrypted one on two threads; several of the writer's blocks long.
TEST_F(FormatTest, DamagedCompressedBodiesFailAndLeaveNothing) {
    const std::string verifier = testing::verifierOf(password, temp);
    const Bytes stream = testing::zlibCompress(testing::sampleBytes(400000, 14), 6);
    Bytes flipped = stream;
    // Changes a single bit in the middle of the stream, far from both the header and the closing
    // check value.
    flipped[flipped.size() / 2] ^= 0x04;
    struct Case {
        const char* fault;
        Bytes stream;
    };
    // A zlib stream ends in a four-byte Adler-32. Dropping two bytes leaves all the compressed
    // data intact, so this case fails only if the unlock insists on the complete check value.
    const Case cases[] = {{"cut short", Bytes(stream.begin(), stream.begin() + stream.size() * 2 / 3)},
                          {"cut before the check", Bytes(stream.begin(), stream.end() - 2)},
                          {"byte flipped", flipped}};
    for (const char encryption : {'0', '1'}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.fault << ", Encryption " << encryption);
            // The damage is done before encryption, and both the payload's count and BodySize fit
            // the damaged stream. Cipher and trailer are thus well formed, and only inflating can
            // reveal the problem.
            const Bytes body = encryption == '1' ? testing::opensslPayload(c.stream, password, temp) : c.stream;
            const auto path =
                file("d.kvr", concat(body, testing::handTrailer('F', encryption, '2', verifier, "d.bin", body.size())));
            const BatchResult r = run(job({path}, UnlockWorker, password));
            EXPECT_EQ(r.outcome, BatchResult::Outcome::Failed);
            EXPECT_FALSE(r.message.empty());
            std::filesystem::remove(path);
            // With the locked file removed first, anything left would be output of the failed
            // unlock. The streamed text is evaluated only when the check fails, so begin() is not
            // dereferenced on an empty set.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "left: " << *testing::namesIn(dir.path()).begin();
        }
    }
    expectNoTemporaries();
}

TEST_F(FormatTest, IndependentlyMadeFilesUnlock) {
    const std::string verifier = testing::verifierOf(password, temp);
    struct Level {
        char digit;
        int zlibLevel;
    };
    // The -2 marks a body stored without zlib; it lies outside the levels zlib accepts, so it
    // cannot be mistaken for one.
    const Level levels[] = {{'0', -2}, {'1', 1}, {'2', 6}, {'3', 9}};
    // 300000 bytes: several of the writer's blocks, where a stream zlib made
    // in one piece must read the same through the two-thread unlock.
    for (const std::size_t size : {0u, 1u, 16u, 40000u, 300000u}) {
        const Bytes content = testing::sampleBytes(size, 7);
        for (const Level& level : levels) {
            for (const char encryption : {'0', '1'}) {
                SCOPED_TRACE(::testing::Message()
                             << size << " bytes, Compression " << level.digit << ", Encryption " << encryption);
                // Compression comes before encryption, so the 8-byte count at the head of an
                // encrypted body is the length of the compressed stream, not of the content.
                const Bytes stored = level.zlibLevel == -2 ? content : testing::zlibCompress(content, level.zlibLevel);
                const Bytes body = encryption == '1' ? testing::opensslPayload(stored, password, temp) : stored;
                // Named notes.kvr while the trailer says report.txt: it restores to notes.txt.
                const auto lockedFile =
                    file("notes.kvr", concat(body, testing::handTrailer('F', encryption, level.digit, verifier,
                                                                        "report.txt", body.size())));
                const BatchResult r = run(job({lockedFile}, UnlockWorker, password));
                ASSERT_EQ(r.outcome, BatchResult::Outcome::Finished) << r.message;
                EXPECT_EQ(r.outputs, std::vector<std::filesystem::path>{dir / "notes.txt"});
                EXPECT_EQ(testing::readByteVector(dir / "notes.txt"), content);
                std::filesystem::remove(dir / "notes.txt");
            }
        }
    }
    expectNoTemporaries();
}

// Both directions run through the library here, so this shows that the workers agree with each
// other; the tests against independently computed bytes pin down the format itself.
TEST_F(FormatTest, EveryCombinationRoundTrips) {
    for (const std::size_t size : {0u, 1u, 16534u, 16535u, 200000u}) {
        const Bytes content = testing::sampleBytes(size, 3);
        for (const char* compression : {"0", "1", "2", "3"}) {
            for (const char* encryption : {"0", "1"}) {
                SCOPED_TRACE(::testing::Message() << size << " bytes, " << encryption << "/" << compression);
                const auto source = file("round.dat", content);
                ASSERT_EQ(run(job({source}, LockWorker, "pw", encryption, compression)).outcome,
                          BatchResult::Outcome::Finished);
                // Moves the source out of the way, so that the round.dat read below can only have
                // come from the unlock.
                std::filesystem::rename(source, dir / "original.dat");
                // The job falls back to its default settings, Encryption 1 and Compression 0,
                // whatever the file was locked with. The round trip holds only if the unlock goes
                // by the trailer.
                const BatchResult r = run(job({dir / "round.kvr"}, UnlockWorker, "pw"));
                ASSERT_EQ(r.outcome, BatchResult::Outcome::Finished) << r.message;
                EXPECT_EQ(testing::readByteVector(dir / "round.dat"), content);
                std::filesystem::remove(dir / "round.dat");
                std::filesystem::remove(dir / "round.kvr");
                std::filesystem::remove(dir / "original.dat");
            }
        }
    }
    expectNoTemporaries();
}

TEST_F(FormatTest, CheckTellsFormatAndPasswordErrors) {
    const std::string verifier = testing::verifierOf("right", temp);
    const auto plainLocked =
        file("plain.kvr", concat(testing::toBytes("abc"), testing::handTrailer('F', '0', '0', verifier, "a.txt", 3)));
    // A BodySize of 0 is valid: the program carries an empty body, and the password is still
    // checked.
    const auto selfUnlocking =
        file("prog.run", concat(Bytes(100, 0x7f), testing::handTrailer('E', '0', '0', verifier, "a.txt", 0)));
    // A program whose BodySize reaches past its start carries nothing readable.
    const auto brokenProgram =
        file("broken.run", concat(Bytes(100, 0x7f), testing::handTrailer('E', '0', '0', verifier, "a.txt", 101)));
    // At 400 bytes it is longer than a trailer, so the check has a full record to read and must
    // reject it by its contents.
    const auto ordinary = file("ordinary.txt", Bytes(400, 'x'));
    struct Case {
        std::filesystem::path path;
        std::string password;
        LockedFileCheck expected;
    };
    const Case cases[] = {
        {plainLocked, "right", LockedFileCheck::Ok},
        {plainLocked, "wrong", LockedFileCheck::PasswordError},  // not encrypted, still guarded
        {selfUnlocking, "right", LockedFileCheck::Ok},
        {selfUnlocking, "wrong", LockedFileCheck::PasswordError},
        {brokenProgram, "right", LockedFileCheck::FormatError},
        {ordinary, "right", LockedFileCheck::FormatError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkLockedFile(c.path, c.password), c.expected) << c.path;

    // One byte short of the 325-byte trailer. Called directly, the check throws a read error here,
    // whereas the unlock worker reports a file that is too short as a format error.
    EXPECT_THROW(checkLockedFile(file("short.kvr", Bytes(324, 0)), "right"), EReadError);
    EXPECT_THROW(checkLockedFile(dir / "missing.kvr", "right"), EFOpenError);
}

TEST_F(FormatTest, UnlockRefusesWhatIsNoLockedFileAndLeavesNothing) {
    const std::string verifier = testing::verifierOf("pw", temp);
    // An empty message means that the wording is left open and only some non-empty text is
    // required.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string message;
    };
    // In odd.kvr the BodySize of 25 is right, but after the 8-byte count come 17 cipher bytes,
    // which is no whole number of blocks. In badzlib.kvr the body cannot be a zlib stream: the low
    // four bits of its first byte are 5, where zlib's header needs 8.
    const Case cases[] = {
        // BodySize reaches past the start of the program: it carries nothing.
        {"prog.run", concat(Bytes(64, 1), testing::handTrailer('E', '0', '0', verifier, "a.txt", 65)),
         messages::FormatError},
        // Too short for a trailer: no locked file, not a read error.
        {"short.kvr", Bytes(100, 0), messages::FormatError},
        {"odd.kvr", concat(Bytes(8 + 17, 0), testing::handTrailer('F', '1', '0', verifier, "a.txt", 25)), ""},
        {"badzlib.kvr", concat(Bytes(40, 0x55), testing::handTrailer('F', '0', '2', verifier, "a.txt", 40)),
         messages::DamagedBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = file(c.name, c.bytes);
        const BatchResult r = run(job({path}, UnlockWorker, "pw"));
        EXPECT_EQ(r.outcome, BatchResult::Outcome::Failed);
        EXPECT_EQ(r.failedFile, path);
        if (!c.message.empty()) {
            EXPECT_EQ(r.message, c.message);
        }
        EXPECT_FALSE(r.message.empty());
        // A refused file must keep its exact bytes.
        EXPECT_EQ(testing::readByteVector(path), c.bytes);
        // run() resets the shared progress record before each batch, so this state belongs to the
        // current case.
        EXPECT_EQ(progress.State.load(), ProgressState::Failed);
        std::filesystem::remove(path);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "left: " << *testing::namesIn(dir.path()).begin();
    }
    expectNoTemporaries();
}

}  // namespace
}  // namespace kelvora::locked
