/*
 * Pins the layout and the reading rules of the fixed-size trailer that closes a locked file.
 * Trailers are built by makeTrailer, by hand or from raw bytes, then sent through serialize and
 * parse and compared field by field or byte by byte. Each text field is a length byte followed by
 * a fixed number of bytes, so several tests aim at the lengths.
 */
#include "core/locked/LockedFileTrailer.h"

#include "LockedTestSupport.h"
#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/locked/LockWorker.h"

#include <gtest/gtest.h>

namespace kelvora::locked {
namespace {

using testing::Bytes;

// bytes must hold at least TrailerSize bytes, since copy_n reads that many without looking at the
// size.
TrailerBytes asTrailer(const Bytes& bytes) {
    TrailerBytes t{};
    std::copy_n(bytes.begin(), TrailerSize, t.begin());
    return t;
}

TEST(Trailer, SerializesAtTheDocumentedOffsets) {
    testing::TempDir scratch;
    const LockedFileTrailer trailer = [] {
        auto t = makeTrailer(KindLockedFile, LockFormat{1, 2}, "secret", "/d/report.txt");
        // Each of the eight bytes differs, so a wrong byte order or offset cannot go unnoticed.
        t.BodySize = 0x0102030405060708;
        return t;
    }();
    const TrailerBytes bytes = trailer.serialize();
    const Bytes expected =
        testing::handTrailer('F', '1', '2', testing::verifierOf("secret", scratch), "report.txt", 0x0102030405060708);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
    // Kind "F", "1", "2", then the verifier's length 32.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7), (Bytes{0x01, 0x46, 0x01, 0x31, 0x01, 0x32, 0x20}));
    EXPECT_EQ(LockedFileTrailer::parse(bytes).FileName, "report.txt");
}

TEST(Trailer, LengthBytesBeyondCapacityAreClamped) {
    Bytes raw(TrailerSize, 'x');
    // These are the offsets of the length bytes. Each field starts one byte later and ends where
    // the next length sits: the verifier's 6 + 1 + 33 = 40, the magic's 40 + 1 + 20 = 61. A length
    // of 255 must be held to the field's capacity, or parse would read into its neighbour; the
    // name's 255 is exactly its capacity.
    for (std::size_t offset : {0u, 2u, 4u, 6u, 40u, 61u})
        raw[offset] = 0xFF;
    const LockedFileTrailer t = LockedFileTrailer::parse(asTrailer(raw));
    EXPECT_EQ(t.Kind.size(), 1u);
    EXPECT_EQ(t.Encryption.size(), 1u);
    EXPECT_EQ(t.Compression.size(), 1u);
    EXPECT_EQ(t.Verifier.size(), 33u);
    EXPECT_EQ(t.Magic.size(), 20u);
    EXPECT_EQ(t.FileName.size(), 255u);
    EXPECT_FALSE(t.isLockedFile());
}

TEST(Trailer, KindAndMagicMustMatchExactly) {
    struct Case {
        std::string kind;
        std::string magic;
        bool locked;
        bool selfUnlocking;
    };
    // Case counts in both fields, and so does length: the magic with a blank at its end has 12
    // bytes instead of 11 and is refused.
    const Case cases[] = {
        {"F", "Kelvora:1.1", true, false}, {"E", "Kelvora:1.1", false, true},  {"f", "Kelvora:1.1", false, false},
        {"", "Kelvora:1.1", false, false}, {"F", "kelvora:1.1", false, false}, {"F", "Kelvora:1.1 ", false, false},
        {"F", "Kelvora:1.", false, false},
    };
    for (const Case& c : cases) {
        LockedFileTrailer t;
        t.Kind = c.kind;
        t.Magic = c.magic;
        // The round trip makes the flags judge what parse read from the bytes, not the strings set
        // above.
        const LockedFileTrailer parsed = LockedFileTrailer::parse(t.serialize());
        EXPECT_EQ(parsed.isLockedFile(), c.locked) << c.kind << "|" << c.magic;
        EXPECT_EQ(parsed.isSelfUnlocking(), c.selfUnlocking) << c.kind << "|" << c.magic;
    }
}

TEST(Trailer, LongNamesAreCutTo255BytesOnACharacterBoundary) {
    // 253 + 2 = 255, so the first "é" just fits and the second is dropped whole.
    const std::string name = std::string(253, 'a') + "\xC3\xA9\xC3\xA9";  // 257 bytes, "é" twice
    const auto t = makeTrailer(KindLockedFile, LockFormat{}, "pw", "/d/" + name);
    EXPECT_EQ(t.FileName, std::string(253, 'a') + "\xC3\xA9");
    EXPECT_EQ(LockedFileTrailer::parse(t.serialize()).FileName, t.FileName);
}

TEST(Trailer, ReadTrailerTakesTheLastBytesAndRewinds) {
    LockedFileTrailer t = makeTrailer(KindLockedFile, LockFormat{0, 3}, "pw", "a.bin");
    // makeTrailer does not know the body, so its size is set here to match the 5 bytes of "body!".
    t.BodySize = 5;
    Bytes file = testing::toBytes("body!");
    const TrailerBytes bytes = t.serialize();
    file.insert(file.end(), bytes.begin(), bytes.end());
    MemoryStream stream(file);
    const LockedFileTrailer read = readTrailer(stream);
    EXPECT_EQ(stream.position(), 0);
    EXPECT_EQ(read.Encryption, "0");
    EXPECT_EQ(read.Compression, "3");
    EXPECT_EQ(read.BodySize, 5);
    EXPECT_TRUE(read.passwordMatches("pw"));
    EXPECT_FALSE(read.passwordMatches("PW"));

    // One byte too few has to throw; a partly filled trailer must not come back.
    MemoryStream shortStream(Bytes(TrailerSize - 1, 0));
    EXPECT_THROW(readTrailer(shortStream), EReadError);
}

}  // namespace
}  // namespace kelvora::locked
