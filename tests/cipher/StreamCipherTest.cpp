/*
 * Checks the stream layer above the AES blocks, where a payload is an eight-byte plain length
 * followed by ECB blocks under a key taken from the password. The encrypt and decrypt helpers pass
 * whole payloads through memory streams, and referenceCiphertext builds the expected blocks from
 * the block API, so the layout is judged by a second route. Stream positions matter throughout:
 * some calls rewind the source, others start where it stands, and dest is written from its own
 * position. ProgressState carries the counters and also the cancel request, which a test can set
 * before the call it should stop.
 */
#include "core/crypto/StreamCipher.h"

#include "core/crypto/Aes.h"
#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kelvora::crypto {
namespace {

using test::randomBytes;

// 325 is 20 * 16 + 5, so a trailer counted as ciphertext breaks the whole-block rule.
constexpr std::int64_t TrailerSize = 325;

// Reads the length field, low byte first: e8 03 and six zeros give 232 + 3 * 256 = 1000. at()
// throws for a payload under eight bytes.
std::int64_t storedLength(const std::vector<std::uint8_t>& payload) {
    // Unsigned, so the top byte can be shifted into the sign bit's place; the cast at the end
    // turns the value back into a signed length.
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= std::uint64_t{payload.at(i)} << (8 * i);
    return static_cast<std::int64_t>(v);
}

// Overwrites only the length field and leaves the ciphertext alone. The detour through an unsigned
// value lets negative lengths be stored: -1 becomes eight ff bytes.
void putStoredLength(std::vector<std::uint8_t>& payload, std::int64_t length) {
    for (int i = 0; i < 8; ++i)
        payload.at(i) = static_cast<std::uint8_t>(static_cast<std::uint64_t>(length) >> (8 * i));
}

// Returns a complete payload; dest starts out empty, so the length field is at index 0.
std::vector<std::uint8_t> encrypt(const std::vector<std::uint8_t>& plain, std::string_view password,
                                  AESKeySize size = AESKeySize::Bits128) {
    ProgressState progress;
    MemoryStream source(plain);
    MemoryStream dest;
    EncryptStreamAES(source, dest, password, size, progress);
    return dest.takeBytes();
}

// Passes the vector's full size as the data length, so the argument must be a bare payload with no
// trailer behind it.
std::vector<std::uint8_t> decrypt(const std::vector<std::uint8_t>& payload, std::string_view password,
                                  AESKeySize size = AESKeySize::Bits128) {
    ProgressState progress;
    MemoryStream source(payload);
    MemoryStream dest;
    DecryptStreamAES(source, dest, password, static_cast<std::int64_t>(payload.size()), size, progress);
    return dest.takeBytes();
}

// ECB of the zero-padded plain bytes through the block API, as the payload
// must hold it.
std::vector<std::uint8_t> referenceCiphertext(std::vector<std::uint8_t> plain, std::string_view password) {
    // Rounds up to whole blocks: 17 becomes 32, while 16 and 0 stay as they are, so no extra block
    // of padding appears.
    plain.resize((plain.size() + 15) / 16 * 16, 0);
    AESKey128 key{};
    const auto keyBytes = KeyFromPassword(password, AESKeySize::Bits128);
    // The copy has no bound of its own; it fits because Bits128 yields exactly 16 key bytes.
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    // Encrypts in place and names the table path, so the reference does not depend on the
    // processor.
    encryptBlocks(ExpandKeyForEncryption(key), plain.data(), plain.data(), plain.size() / 16, AesPath::Table);
    return plain;
}

// A source of `size` zero bytes that holds nothing in memory.
class ZeroStream final : public Stream {
public:
    explicit ZeroStream(std::int64_t size) : size_(size) {}
    std::size_t read(std::span<std::uint8_t> buffer) override {
        // The lower bound of 0 makes a position at or past the size read as the end of the stream
        // and keeps a negative count from turning into a huge size_t.
        const auto n = static_cast<std::size_t>(
            std::clamp<std::int64_t>(size_ - position_, 0, static_cast<std::int64_t>(buffer.size())));
        std::fill_n(buffer.data(), n, 0);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    // Accepts nothing: the stream serves only as a source.
    std::size_t write(std::span<const std::uint8_t>) override { return 0; }
    std::int64_t size() override { return size_; }
    std::int64_t position() override { return position_; }
    // Stored without a check; a position past the size is handled by the clamp in read.
    void seek(std::int64_t position) override { position_ = position; }
    void setSize(std::int64_t newSize) override { size_ = newSize; }

private:
    std::int64_t size_;
    std::int64_t position_ = 0;
};

TEST(KeyFromPasswordTest, KeyIsThePasswordZeroFilled) {
    struct Case {
        std::string password;
        AESKeySize size;
        std::size_t keyLength;
    };
    // The 19-character password is cut to 16 bytes for Bits128 and followed by five zeros for
    // Bits192. The last row gives its length explicitly to keep the embedded null and the ff byte,
    // since a password is taken as bytes and not as C text.
    const std::vector<Case> cases = {
        {"abc", AESKeySize::Bits128, 16},
        {"", AESKeySize::Bits128, 16},
        {"0123456789abcdef", AESKeySize::Bits128, 16},
        {"0123456789abcdefXYZ", AESKeySize::Bits128, 16},
        {"0123456789abcdefXYZ", AESKeySize::Bits192, 24},
        {std::string(40, 'k'), AESKeySize::Bits256, 32},
        {std::string("a\0b\xff", 4), AESKeySize::Bits256, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        std::vector<std::uint8_t> expected(c.keyLength, 0);
        std::copy_n(c.password.begin(), std::min(c.keyLength, c.password.size()), expected.begin());
        EXPECT_EQ(KeyFromPassword(c.password, c.size), expected);
    }
    // A size value that stands for no key length must throw, not fall back to some default key.
    EXPECT_THROW(KeyFromPassword("abc", static_cast<AESKeySize>(3)), EAESError);
}

TEST(KeyFromPasswordTest, PasswordsDifferingOnlyPastTheKeyGiveTheSamePayload) {
    const auto plain = randomBytes(100, 5);
    // These passwords have 17 characters and differ in the last, which a 16-byte key drops. The
    // pair below has 16 characters, so its difference is in the last byte that still counts.
    EXPECT_EQ(encrypt(plain, "0123456789abcdefA"), encrypt(plain, "0123456789abcdefB"));
    EXPECT_NE(encrypt(plain, "0123456789abcdeA"), encrypt(plain, "0123456789abcdeB"));
}

// Layout: 8-byte little-endian plain length, then ECB blocks with the last
// one zero-filled; nothing else.
TEST(EncryptStreamAESTest, PayloadLayout) {
    for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 32u, 33u, 1000u}) {
        SCOPED_TRACE(length);
        const auto plain = randomBytes(length, static_cast<std::uint32_t>(length));
        const auto payload = encrypt(plain, "secret");
        // 17 plain bytes give 8 + 32 = 40, and none give 8. This is an ASSERT because the iterator
        // at offset 8 below needs the field to be there.
        ASSERT_EQ(payload.size(), 8 + 16 * ((length + 15) / 16));
        EXPECT_EQ(storedLength(payload), static_cast<std::int64_t>(length));
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 8, payload.end()), referenceCiphertext(plain, "secret"));
    }
    // An empty source still yields its length field, with no block after it.
    EXPECT_EQ(encrypt({}, "secret"), std::vector<std::uint8_t>(8, 0));
}

TEST(EncryptStreamAESTest, IdenticalPlainBlocksGiveIdenticalCipherBlocks) {
    const auto payload = encrypt(std::vector<std::uint8_t>(32, 0x5a), "pw");
    ASSERT_EQ(payload.size(), 40u);
    // Compares bytes 8 to 23 with bytes 24 to 39. ECB mixes in neither the previous block nor the
    // position, so equal plain blocks must encrypt alike.
    EXPECT_TRUE(std::equal(payload.begin() + 8, payload.begin() + 24, payload.begin() + 24));
}

// The whole source is taken from its start, and the payload goes at dest's
// position without touching what lies before it.
TEST(EncryptStreamAESTest, ReadsWholeSourceAndWritesAtDestPosition) {
    const auto plain = randomBytes(50, 7);
    MemoryStream source(plain);
    // If the position were honoured, only 20 of the 50 bytes would be encrypted and the comparison
    // with a full payload would fail.
    source.seek(30);
    MemoryStream dest(std::vector<std::uint8_t>{'h', 'e', 'a', 'd'});
    dest.seek(4);
    ProgressState progress;
    EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress);
    const auto expected = encrypt(plain, "pw");
    ASSERT_EQ(dest.size(), 4 + static_cast<std::int64_t>(expected.size()));
    // Encryption leaves dest at the end of what it wrote, here 4 + 8 + 64 = 76; decryption returns
    // to where it started.
    EXPECT_EQ(dest.position(), dest.size());
    EXPECT_EQ(std::vector<std::uint8_t>(dest.bytes().begin(), dest.bytes().begin() + 4),
              (std::vector<std::uint8_t>{'h', 'e', 'a', 'd'}));
    EXPECT_EQ(std::vector<std::uint8_t>(dest.bytes().begin() + 4, dest.bytes().end()), expected);
}

// Round trips over the lengths where the block and chunk logic turns, for
// every key size, into a dest that already holds bytes before its position.
TEST(DecryptStreamAESTest, RoundTripsOverBoundaryLengths) {
    // 16 is one block and 128 a group of eight; the last three lengths lie around the edge of a
    // chunk.
    const std::vector<std::size_t> lengths = {
        0, 1, 15, 16, 17, 127, 128, 129, CipherChunkBytes - 1, CipherChunkBytes, CipherChunkBytes + 1};
    const std::vector<std::uint8_t> prefix = {1, 2, 3};
    for (const AESKeySize size : {AESKeySize::Bits128, AESKeySize::Bits192, AESKeySize::Bits256}) {
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "key size " << static_cast<int>(size) << ", length " << length);
            const auto plain = randomBytes(length, static_cast<std::uint32_t>(length * 3 + static_cast<int>(size)));
            const auto payload = encrypt(plain, "pass word", size);
            MemoryStream source(payload);
            // A call that did not rewind would take its length field from byte 5 on.
            source.seek(5);
            MemoryStream dest(std::vector<std::uint8_t>{1, 2, 3, 9, 9, 9, 9});  // the 9s lie past P
            dest.seek(3);
            ProgressState progress;
            DecryptStreamAES(source, dest, "pass word", static_cast<std::int64_t>(payload.size()), size, progress);
            // The position comes back to where the plain bytes begin, so a caller can read them at
            // once.
            EXPECT_EQ(dest.position(), 3);
            // dest is cut as well as written: with length 0 or 1 it ends at 3 or 4 bytes, and the
            // old bytes behind are gone.
            ASSERT_EQ(dest.size(), 3 + static_cast<std::int64_t>(length));
            EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), dest.bytes().begin()));
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), dest.bytes().begin() + 3));
        }
    }
}

TEST(DecryptStreamAESTest, WrongPasswordGivesMeaninglessBytesWithoutError) {
    const auto plain = randomBytes(40, 11);
    std::vector<std::uint8_t> result;
    // The payload holds nothing to check a password against. The length field is not encrypted, so
    // even the wrong password gives a result of the right size, and callers cannot take success as
    // proof of the password.
    ASSERT_NO_THROW(result = decrypt(encrypt(plain, "right"), "wrong"));
    ASSERT_EQ(result.size(), plain.size());
    EXPECT_NE(result, plain);
}

// The data length DecryptStreamAES is given against what the source holds:
// a locked file's payload is followed by its 325-byte trailer, which is not
// a whole number of blocks and would fail as ciphertext; a length past the
// source's end is cut to the source; a payload of only a zero length
// decrypts to nothing without running the block loop.
TEST(DecryptStreamAESTest, DataLengthRows) {
    const auto plain1000 = randomBytes(1000, 13);
    const auto plain20 = randomBytes(20, 15);
    // 1000 plain bytes fill 63 blocks, so the payload is 8 + 1008 = 1016 bytes and the file 1341
    // with its trailer. The first row takes the 325 off again, and its BytesTotal counts the
    // ciphertext without the length field.
    auto lockedFile = encrypt(plain1000, "pw");
    const auto trailer = randomBytes(TrailerSize, 14);
    lockedFile.insert(lockedFile.end(), trailer.begin(), trailer.end());
    const struct {
        const char* name;
        std::vector<std::uint8_t> source;
        std::int64_t dataLength;
        std::vector<std::uint8_t> plain;
        // The state expected afterwards. It remains Idle when there is no ciphertext, so a caller
        // cannot wait for ByteStage on an empty payload.
        std::int32_t state;
        std::int32_t bytesTotal;
    } rows[] = {
        {"the trailer left out", lockedFile, static_cast<std::int64_t>(lockedFile.size()) - TrailerSize, plain1000,
         ProgressState::ByteStage, 1008},
        {"a length past the source", encrypt(plain20, "pw"), 1 << 20, plain20, ProgressState::ByteStage, 32},
        {"only a zero length", std::vector<std::uint8_t>(8, 0), 8, {}, ProgressState::Idle, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream source(row.source);
        MemoryStream dest;
        ProgressState progress;
        DecryptStreamAES(source, dest, "pw", row.dataLength, AESKeySize::Bits128, progress);
        EXPECT_EQ(dest.bytes(), row.plain);
        EXPECT_EQ(progress.State.load(), row.state);
        EXPECT_EQ(progress.BytesTotal.load(), row.bytesTotal);
    }
}

// Every failure is raised before a byte reaches dest, and dest keeps its
// size and position.
TEST(DecryptStreamAESTest, InvalidPayloadsFailBeforeWriting) {
    const auto good = encrypt(randomBytes(40, 17), "pw");  // L = 40, three blocks
    struct Case {
        const char* fault;
        std::vector<std::uint8_t> payload;
        std::string message;  // empty: a read error
    };
    // Works on a copy of good, so each case differs from a valid payload in its length field
    // alone.
    auto withLength = [&](std::int64_t length) {
        auto p = good;
        putStoredLength(p, length);
        return p;
    };
    const std::string damaged = "Damaged data: the stored length does not match the encrypted content";
    // Three blocks can only come from 33 to 48 plain bytes: 49 would need a fourth and 32 only
    // two. INT64_MAX leaves no headroom, so rounding it up by adding 15 would overflow.
    const std::vector<Case> cases = {
        {"ciphertext not whole blocks", std::vector<std::uint8_t>(good.begin(), good.end() - 1),
         "Invalid buffer size for decryption"},
        {"length past the ciphertext", withLength(49), damaged},
        {"length a block short of the ciphertext", withLength(32), damaged},
        {"negative length", withLength(-1), damaged},
        {"huge length", withLength(INT64_MAX), damaged},
        {"length without ciphertext",
         [] {
             std::vector<std::uint8_t> p(8, 0);
             p[0] = 5;
             return p;
         }(),
         damaged},
        {"no room for the length", {1, 2, 3, 4, 5, 6, 7}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        MemoryStream source(c.payload);
        // Two known bytes with the position between them: a write, a resize or a move would each
        // show in the checks after the call.
        MemoryStream dest(std::vector<std::uint8_t>{7, 7});
        dest.seek(1);
        ProgressState progress;
        try {
            DecryptStreamAES(source, dest, "pw", source.size(), AESKeySize::Bits128, progress);
            ADD_FAILURE() << "no exception";
        } catch (const EReadError& e) {
            // Only the seven-byte payload has an empty message, so a read error in any other row
            // fails here.
            EXPECT_TRUE(c.message.empty());
            EXPECT_STREQ(e.what(), "Stream read error");
        } catch (const EAESError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(dest.bytes(), (std::vector<std::uint8_t>{7, 7}));
        EXPECT_EQ(dest.position(), 1);
    }
}

// The self-unlocking program's body sits behind the stub's bytes: it starts
// at the source's position and its ciphertext is exactly dataLength - 8.
TEST(DecryptBodyAESTest, DecryptsFromTheCurrentPosition) {
    // 300 bytes make a body of 8 + 304 = 312. It starts at 777, which is not a multiple of 16, so
    // nothing may rely on block alignment within the source.
    const auto plain = randomBytes(300, 19);
    const auto body = encrypt(plain, "pw");
    auto program = randomBytes(777, 20);  // the stub
    program.insert(program.end(), body.begin(), body.end());
    const auto trailer = randomBytes(TrailerSize, 21);
    program.insert(program.end(), trailer.begin(), trailer.end());

    MemoryStream source(program);
    // The caller must place the source: unlike DecryptStreamAES, this call does not rewind, and
    // from 0 it would read the stub's bytes as the length.
    source.seek(777);
    MemoryStream dest;
    ProgressState progress;
    DecryptBodyAES(source, dest, "pw", static_cast<std::int64_t>(body.size()), progress);
    EXPECT_EQ(dest.bytes(), plain);
    EXPECT_EQ(dest.position(), 0);
}

// Body lengths that cannot be right are refused: a body longer than the
// source is a read error where the source ends; a stored length that does
// not match the ciphertext and a body too short for its length field are
// damage, found before a byte is written.
TEST(DecryptBodyAESTest, ImpossibleLengthsAreRefused) {
    const auto body = encrypt(randomBytes(64, 23), "pw");
    auto damagedLength = encrypt(randomBytes(64, 25), "pw");
    // The 64 plain bytes fill four blocks exactly, so a stored length of 1 << 30 cannot belong to
    // them.
    putStoredLength(damagedLength, 1 << 30);
    enum class Refusal { ReadError, Damaged };
    const struct {
        const char* name;
        std::vector<std::uint8_t> source;
        std::int64_t dataLength;
        Refusal refusal;
    } rows[] = {
        {"body longer than the source", std::vector<std::uint8_t>(body.begin(), body.end() - 16),
         static_cast<std::int64_t>(body.size()), Refusal::ReadError},
        {"stored length past the ciphertext", damagedLength, static_cast<std::int64_t>(damagedLength.size()),
         Refusal::Damaged},
        {"body shorter than its length field", damagedLength, 4, Refusal::Damaged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryStream source(row.source);
        MemoryStream dest;
        ProgressState progress;
        // Only the damaged rows require an empty dest. A source that is too short is noticed where
        // it ends, and blocks before that point may already have been written.
        if (row.refusal == Refusal::ReadError) {
            EXPECT_THROW(DecryptBodyAES(source, dest, "pw", row.dataLength, progress), EReadError);
        } else {
            EXPECT_THROW(DecryptBodyAES(source, dest, "pw", row.dataLength, progress), EAESError);
            EXPECT_EQ(dest.size(), 0);
        }
    }
}

TEST(BlockLoopTest, CountSelectsTheBytes) {
    const auto data = randomBytes(40, 27);
    const std::vector<std::uint8_t> key(16, 0x42);
    struct Case {
        std::int64_t position;
        std::int64_t count;
        // first and length give the slice of data that the call should encrypt.
        std::size_t first;
        std::size_t length;
    };
    // A count of 0 does not mean nothing: it ignores the position and takes the whole source. With
    // 100 from position 8, the 40-byte source leaves 32.
    const std::vector<Case> cases = {
        {8, 0, 0, 40},    // the whole source from its start
        {8, 16, 8, 16},   // count bytes from the position
        {8, 100, 8, 32},  // limited by the source's end
        {40, 16, 0, 0},   // nothing left
        {50, 16, 0, 0},   // position past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << ", count " << c.count);
        MemoryStream source(data);
        source.seek(c.position);
        MemoryStream dest;
        // Progress may be null here. The output is blocks alone, with no length field in front.
        EncryptStreamECB(source, c.count, key, dest, nullptr);
        std::vector<std::uint8_t> expected(data.begin() + static_cast<std::ptrdiff_t>(c.first),
                                           data.begin() + static_cast<std::ptrdiff_t>(c.first + c.length));
        // The 40-byte slice grows to 48 with zeros, and an empty slice stays empty.
        expected.resize((expected.size() + 15) / 16 * 16, 0);
        AESKey128 k{};
        std::copy(key.begin(), key.end(), k.begin());
        encryptBlocks(ExpandKeyForEncryption(k), expected.data(), expected.data(), expected.size() / 16);
        EXPECT_EQ(dest.bytes(), expected);
    }
}

TEST(BlockLoopTest, KeyOfAnotherLengthIsRefused) {
    MemoryStream source(std::vector<std::uint8_t>(16, 1));
    MemoryStream dest;
    // 20 bytes lie between two key sizes. At this level a key is neither zero-filled nor cut, as a
    // password is, and the refusal comes before any output.
    const std::vector<std::uint8_t> key(20, 1);
    EXPECT_THROW(EncryptStreamECB(source, 0, key, dest, nullptr), EAESError);
    EXPECT_THROW(DecryptStreamECB(source, 0, key, dest, nullptr), EAESError);
    EXPECT_EQ(dest.size(), 0);
}

// BytesDone counts whole blocks; the short last block is not counted.
TEST(StreamProgressTest, StreamOperationsReportBytes) {
    for (const std::size_t length : {0u, 16u, 17u, 1000u, 5000u}) {
        SCOPED_TRACE(length);
        ProgressState progress;
        MemoryStream source(randomBytes(length, 29));
        MemoryStream dest;
        EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress);
        EXPECT_EQ(progress.State.load(), ProgressState::ByteStage);
        EXPECT_EQ(progress.BytesTotal.load(), static_cast<std::int32_t>(length));
        // 17 bytes report 16 done and 1000 report 992, so after encryption the count can stay
        // below BytesTotal; reaching the total is no test for completion.
        EXPECT_EQ(progress.BytesDone.load(), static_cast<std::int32_t>(length / 16 * 16));

        // A fresh state, so that the counters left by the encryption cannot satisfy the checks
        // below.
        ProgressState back;
        MemoryStream payload(dest.takeBytes());
        MemoryStream plain;
        DecryptStreamAES(payload, plain, "pw", payload.size(), AESKeySize::Bits128, back);
        const auto cipherLength = static_cast<std::int32_t>((length + 15) / 16 * 16);
        // Without ciphertext the block loop does not run and the stage is not set, so there is
        // nothing to compare. Otherwise ciphertext is whole blocks and the count does reach the
        // total: 32 of 32 for 17 plain bytes.
        if (cipherLength > 0) {
            EXPECT_EQ(back.State.load(), ProgressState::ByteStage);
            EXPECT_EQ(back.BytesTotal.load(), cipherLength);
            EXPECT_EQ(back.BytesDone.load(), cipherLength);
        }
    }
}

// A cancel stops after the group in hand, which is written first; the
// payload written so far is a valid prefix of the full one.
TEST(StreamCancelTest, CancelWritesTheBlocksInHandThenStops) {
    const auto plain = randomBytes(100000, 31);
    const auto full = encrypt(plain, "pw");
    ProgressState progress;
    // Requested before the start, so the first check inside the loop sees it and the stopping
    // point does not depend on timing.
    progress.requestCancel();
    MemoryStream source(plain);
    MemoryStream dest;
    EXPECT_THROW(EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress), EAESExitError);
    ASSERT_GE(dest.size(), 8 + 16);
    EXPECT_LE(dest.size(), 8 + 4096);  // a few KiB of further work at most
    EXPECT_TRUE(std::equal(dest.bytes().begin(), dest.bytes().end(), full.begin()));
    // The length field is not counted, and the blocks that were written are reported even though
    // the call throws.
    EXPECT_EQ(progress.BytesDone.load(), dest.size() - 8);

    MemoryStream payload(full);
    MemoryStream back;
    // The same progress is used again: its cancel is still pending, and starting another operation
    // does not clear it.
    EXPECT_THROW(DecryptStreamAES(payload, back, "pw", payload.size(), AESKeySize::Bits128, progress), EAESExitError);
    ASSERT_GE(back.size(), 16);
    EXPECT_LE(back.size(), 4096);
    EXPECT_TRUE(std::equal(back.bytes().begin(), back.bytes().end(), plain.begin()));
}

TEST(StreamCancelTest, OnlyFullBlocksAreFollowedByACheck) {
    // With less than one full block the loop reaches no check, so the call finishes despite the
    // pending cancel.
    for (const std::size_t length : {0u, 1u, 15u}) {
        SCOPED_TRACE(length);
        ProgressState progress;
        progress.requestCancel();
        MemoryStream source(randomBytes(length, 33));
        MemoryStream dest;
        EXPECT_NO_THROW(EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress));
    }
    ProgressState progress;
    progress.requestCancel();
    MemoryStream source(randomBytes(16, 35));
    MemoryStream dest;
    EXPECT_THROW(EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress), EAESExitError);
    // All the output, 8 + 16 bytes, is there and the call still throws: a cancel seen after the
    // last full block counts even when no work is left.
    EXPECT_EQ(dest.size(), 24);
}

// Stages of 2 GiB and more are counted in larger units so that the 32-bit
// fields still run from 0 to the total. A cancel keeps the test short.
TEST(StreamProgressTest, LargeStagesAreScaledToThirtyTwoBits) {
    // 6 GiB is 6442450944, beyond the 2147483647 that a signed 32-bit field can hold.
    const std::int64_t size = 6LL << 30;
    ZeroStream source(size);
    MemoryStream dest;
    ProgressState progress;
    progress.requestCancel();
    EXPECT_THROW(EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress), EAESExitError);
    // Built from the same total as the operation, so it shifts by the same amount and the expected
    // values are in the same units.
    const ProgressScale scale(size);
    EXPECT_GT(scale.shift(), 0);
    EXPECT_EQ(progress.BytesTotal.load(), scale(size));
    EXPECT_GT(progress.BytesTotal.load(), 0);
    EXPECT_EQ(progress.BytesDone.load(), scale(dest.size() - 8));
    // Scaling applies to the progress fields alone; the payload stores the exact 64-bit length.
    EXPECT_EQ(storedLength(dest.bytes()), size);
}

}  // namespace
}  // namespace kelvora::crypto
