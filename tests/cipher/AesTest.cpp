/*
 * Checks the AES block functions against the FIPS-197 vectors, and the table and instruction paths
 * against each other. A known-answer row supplies hex text, fromHex and keyFrom turn it into typed
 * keys, and withKeyOfSize hands the matching key type to a generic lambda, so one test body covers
 * three key sizes. The key is then expanded once for encryption and once for decryption, since the
 * two schedules differ. Tests that name the instruction path first ask whether the processor has
 * it.
 */
#include "core/crypto/Aes.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kelvora::crypto {
namespace {

using test::fromHex;
using test::randomBytes;

// FIPS-197 Appendix A (key expansion, words as printed there: first byte
// most significant) and Appendix C (the example vectors). The appendices
// list 44, 52 and 60 words: the words the cipher reads.
struct KnownAnswer {
    const char* name;
    // Used for the schedule check alone; the cipher vectors run under cipherKey, which is a
    // different key.
    const char* expansionKey;
    // Four words for each round key, one more round key than there are rounds: 10 rounds give 4 *
    // 11 = 44. The cipher test also takes this size as the point where the words in use end.
    std::vector<std::uint32_t> expandedWords;
    const char* cipherKey;
    const char* ciphertext;
};

// Shared by the three key sizes, so a row needs only its key and ciphertext.
const char* const AppendixCPlaintext = "00112233445566778899aabbccddeeff";

const std::vector<KnownAnswer>& knownAnswers() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // rows taken from it stay valid.
    static const std::vector<KnownAnswer> rows = {
        {"AES-128",
         "2b7e151628aed2a6abf7158809cf4f3c",
         {0x2b7e1516, 0x28aed2a6, 0xabf71588, 0x09cf4f3c, 0xa0fafe17, 0x88542cb1, 0x23a33939, 0x2a6c7605, 0xf2c295f2,
          0x7a96b943, 0x5935807a, 0x7359f67f, 0x3d80477d, 0x4716fe3e, 0x1e237e44, 0x6d7a883b, 0xef44a541, 0xa8525b7f,
          0xb671253b, 0xdb0bad00, 0xd4d1c6f8, 0x7c839d87, 0xcaf2b8bc, 0x11f915bc, 0x6d88a37a, 0x110b3efd, 0xdbf98641,
          0xca0093fd, 0x4e54f70e, 0x5f5fc9f3, 0x84a64fb2, 0x4ea6dc4f, 0xead27321, 0xb58dbad2, 0x312bf560, 0x7f8d292f,
          0xac7766f3, 0x19fadc21, 0x28d12941, 0x575c006e, 0xd014f9a8, 0xc9ee2589, 0xe13f0cc8, 0xb6630ca6},
         "000102030405060708090a0b0c0d0e0f",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"AES-192",
         "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         {0x8e73b0f7, 0xda0e6452, 0xc810f32b, 0x809079e5, 0x62f8ead2, 0x522c6b7b, 0xfe0c91f7, 0x2402f5a5, 0xec12068e,
          0x6c827f6b, 0x0e7a95b9, 0x5c56fec2, 0x4db7b4bd, 0x69b54118, 0x85a74796, 0xe92538fd, 0xe75fad44, 0xbb095386,
          0x485af057, 0x21efb14f, 0xa448f6d9, 0x4d6dce24, 0xaa326360, 0x113b30e6, 0xa25e7ed5, 0x83b1cf9a, 0x27f93943,
          0x6a94f767, 0xc0a69407, 0xd19da4e1, 0xec1786eb, 0x6fa64971, 0x485f7032, 0x22cb8755, 0xe26d1352, 0x33f0b7b3,
          0x40beeb28, 0x2f18a259, 0x6747d26b, 0x458c553e, 0xa7e1466c, 0x9411f1df, 0x821f750a, 0xad07d753, 0xca400538,
          0x8fcc5006, 0x282d166a, 0xbc3ce7b5, 0xe98ba06f, 0x448c773c, 0x8ecc7204, 0x01002202},
         "000102030405060708090a0b0c0d0e0f1011121314151617",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"AES-256",
         "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         {0x603deb10, 0x15ca71be, 0x2b73aef0, 0x857d7781, 0x1f352c07, 0x3b6108d7, 0x2d9810a3, 0x0914dff4, 0x9ba35411,
          0x8e6925af, 0xa51a8b5f, 0x2067fcde, 0xa8b09c1a, 0x93d194cd, 0xbe49846e, 0xb75d5b9a, 0xd59aecb8, 0x5bf3c917,
          0xfee94248, 0xde8ebe96, 0xb5a9328a, 0x2678a647, 0x98312229, 0x2f6c79b3, 0x812c81ad, 0xdadf48ba, 0x24360af2,
          0xfab8b464, 0x98c5bfc9, 0xbebd198e, 0x268c3ba7, 0x09e04214, 0x68007bac, 0xb2df3316, 0x96e939e4, 0x6c518d80,
          0xc814e204, 0x76a9fb8a, 0x5025c02d, 0x59c58239, 0xde136967, 0x6ccc5a71, 0xfa256395, 0x9674ee15, 0x5886ca5d,
          0x2e2f31d7, 0x7e0af1fa, 0x27cf73c3, 0x749c47ab, 0x18501dda, 0xe2757e4f, 0x7401905a, 0xcafaaae3, 0xe4d59b34,
          0x9adf6ace, 0xbd10190d, 0xfe4890d1, 0xe6188d0b, 0x046df344, 0x706c631e},
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    return rows;
}

// Copies bytes into any fixed-size array type. The size check is an EXPECT because a function that
// returns a value cannot use ASSERT; the copy therefore has to stay in bounds by itself after a
// mismatch.
template <class Key>
Key keyFrom(const std::vector<std::uint8_t>& bytes) {
    // Zeroed first, so input that is too short leaves zeros at the end and not indeterminate
    // bytes.
    Key key{};
    EXPECT_EQ(bytes.size(), key.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
    return key;
}

AESBlock blockFrom(const char* hex) {
    // A block is a fixed array like a key, so the same size check and bounded copy serve it.
    return keyFrom<AESBlock>(fromHex(hex));
}

// Runs f with a value of the key type that matches the byte count.
template <class F>
void withKeyOfSize(std::size_t bytes, F&& f) {
    // The value passed to f is only a carrier for its type: the lambdas deduce Key from it and
    // ignore its content.
    switch (bytes) {
        case 16:
            return f(AESKey128{});
        case 24:
            return f(AESKey192{});
        // Takes 32 and any unexpected count too; keyFrom's size check then reports a count that is
        // not 32.
        default:
            return f(AESKey256{});
    }
}

std::vector<AesPath> availablePaths() {
    // The table path is listed unconditionally, so loops over the result run at least once on
    // every processor.
    std::vector<AesPath> paths{AesPath::Table};
    if (aesInstructionsAvailable()) paths.push_back(AesPath::Instructions);
    return paths;
}

const char* pathName(AesPath path) {
    return path == AesPath::Table ? "table" : "instructions";
}

// The printed words are big-endian; the schedule holds each word's first
// byte in its low bits.
TEST(AesTest, KeyExpansionMatchesFips197AppendixA) {
    for (const auto& row : knownAnswers()) {
        SCOPED_TRACE(row.name);
        const auto keyBytes = fromHex(row.expansionKey);
        withKeyOfSize(keyBytes.size(), [&]<class Key>(Key) {
            const auto schedule = ExpandKeyForEncryption(keyFrom<Key>(keyBytes));
            // The schedule's array may be longer than the words listed, but a shorter one would be
            // indexed past its end below. ASSERT leaves only the lambda, so the remaining rows
            // still run.
            ASSERT_LE(row.expandedWords.size(), schedule.words.size());
            // The swap turns the printed 0x2b7e1516 into 0x16157e2b, whose low byte 2b is the
            // key's first byte.
            for (std::size_t i = 0; i < row.expandedWords.size(); ++i)
                EXPECT_EQ(schedule.words[i], __builtin_bswap32(row.expandedWords[i])) << "word " << i;
        });
    }
}

// Appendix C in both directions on every path. The schedule words past
// those the cipher reads are poisoned: no result may depend on them.
TEST(AesTest, CipherMatchesFips197AppendixCOnEveryPath) {
    const AESBlock plain = blockFrom(AppendixCPlaintext);
    for (const auto& row : knownAnswers()) {
        SCOPED_TRACE(row.name);
        const auto keyBytes = fromHex(row.cipherKey);
        const AESBlock expected = blockFrom(row.ciphertext);
        withKeyOfSize(keyBytes.size(), [&]<class Key>(Key) {
            const Key key = keyFrom<Key>(keyBytes);
            auto encryption = ExpandKeyForEncryption(key);
            auto decryption = ExpandKeyForDecryption(key);
            const std::size_t read = row.expandedWords.size();
            // For a 128-bit key this overwrites everything from index 44 on, and does nothing if
            // the array ends there.
            std::fill(encryption.words.begin() + read, encryption.words.end(), 0xdeadbeef);
            std::fill(decryption.words.begin() + read, decryption.words.end(), 0xdeadbeef);

            // One buffer takes each result in turn. Encryption and decryption alternate, so a call
            // that wrote nothing would leave the previous, different value and fail its check.
            AESBlock out{};
            EncryptBlock(plain, out, encryption);
            EXPECT_EQ(out, expected) << "EncryptBlock";
            DecryptBlock(expected, out, decryption);
            EXPECT_EQ(out, plain) << "DecryptBlock";

            // The single-block calls above take no path, so the same vector is repeated here with
            // each path named.
            for (const AesPath path : availablePaths()) {
                SCOPED_TRACE(pathName(path));
                encryptBlocks(encryption, plain.data(), out.data(), 1, path);
                EXPECT_EQ(out, expected);
                decryptBlocks(decryption, expected.data(), out.data(), 1, path);
                EXPECT_EQ(out, plain);
            }
        });
    }
}

// Both expansions are accepted by both block functions, so the compiler does not catch a mix-up.
// Each half uses one schedule for both directions, which makes it wrong for exactly one of them,
// and the plaintext must not come back.
TEST(AesTest, ScheduleFormsAreNotInterchangeable) {
    const auto key = keyFrom<AESKey128>(fromHex(knownAnswers()[0].cipherKey));
    const AESBlock plain = blockFrom(AppendixCPlaintext);
    AESBlock cipher{};
    AESBlock back{};
    EncryptBlock(plain, cipher, ExpandKeyForEncryption(key));
    DecryptBlock(cipher, back, ExpandKeyForEncryption(key));
    EXPECT_NE(back, plain);
    EncryptBlock(plain, cipher, ExpandKeyForDecryption(key));
    DecryptBlock(cipher, back, ExpandKeyForDecryption(key));
    EXPECT_NE(back, plain);
}

// Block counts around the eight-block groups of the instruction path, for
// every key size, with fresh random keys and data.
TEST(AesTest, InstructionPathEqualsTablePath) {
    if (!aesInstructionsAvailable()) GTEST_SKIP() << "no AES instructions on this processor";
    const std::vector<std::size_t> blockCounts = {1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 63, 64, 65, 257};
    // Each case uses two seeds, 1 and 2 for the first and 3 and 4 for the next, so key and data do
    // not share a seed.
    std::uint32_t seed = 1;
    for (const std::size_t keyBytes : {16u, 24u, 32u}) {
        for (const std::size_t blocks : blockCounts) {
            SCOPED_TRACE(testing::Message() << keyBytes * 8 << "-bit key, " << blocks << " blocks");
            const auto keyMaterial = randomBytes(keyBytes, seed++);
            const auto data = randomBytes(16 * blocks, seed++);
            withKeyOfSize(keyBytes, [&]<class Key>(Key) {
                const Key key = keyFrom<Key>(keyMaterial);
                const auto encryption = ExpandKeyForEncryption(key);
                const auto decryption = ExpandKeyForDecryption(key);
                std::vector<std::uint8_t> byTable(data.size());
                std::vector<std::uint8_t> byInstructions(data.size());

                encryptBlocks(encryption, data.data(), byTable.data(), blocks, AesPath::Table);
                encryptBlocks(encryption, data.data(), byInstructions.data(), blocks, AesPath::Instructions);
                EXPECT_EQ(byTable, byInstructions) << "encryption";
                // Two paths that both merely copied their input would agree with each other; this
                // rules that out.
                EXPECT_NE(byTable, data);

                // The input is the raw data, not ciphertext: any 16 bytes are a valid block to
                // decrypt, so decryption is compared without depending on the encryption above.
                decryptBlocks(decryption, data.data(), byTable.data(), blocks, AesPath::Table);
                decryptBlocks(decryption, data.data(), byInstructions.data(), blocks, AesPath::Instructions);
                EXPECT_EQ(byTable, byInstructions) << "decryption";

                // byTable now holds the table path's decryption. Encrypting it undoes that,
                // because each direction is the inverse of the other, and here it also crosses
                // from one path to the other in place.
                encryptBlocks(encryption, byTable.data(), byTable.data(), blocks, AesPath::Instructions);
                EXPECT_EQ(byTable, data) << "round trip";
            });
        }
    }
}

TEST(AesTest, InPlaceEqualsSeparateBuffers) {
    const std::size_t blocks = 11;  // one group of eight plus a remainder
    const auto data = randomBytes(16 * blocks, 99);
    for (const std::size_t keyBytes : {16u, 24u, 32u}) {
        withKeyOfSize(keyBytes, [&]<class Key>(Key) {
            const Key key = keyFrom<Key>(randomBytes(keyBytes, static_cast<std::uint32_t>(keyBytes)));
            const auto encryption = ExpandKeyForEncryption(key);
            const auto decryption = ExpandKeyForDecryption(key);
            for (const AesPath path : availablePaths()) {
                SCOPED_TRACE(testing::Message() << keyBytes * 8 << "-bit key, " << pathName(path));
                std::vector<std::uint8_t> separate(data.size());
                std::vector<std::uint8_t> inPlace = data;
                encryptBlocks(encryption, data.data(), separate.data(), blocks, path);
                encryptBlocks(encryption, inPlace.data(), inPlace.data(), blocks, path);
                EXPECT_EQ(inPlace, separate);

                // Encryption has overwritten inPlace, so it is loaded again; otherwise the two
                // decryptions would start from different input.
                inPlace = data;
                decryptBlocks(decryption, data.data(), separate.data(), blocks, path);
                decryptBlocks(decryption, inPlace.data(), inPlace.data(), blocks, path);
                EXPECT_EQ(inPlace, separate);
            }

            AESBlock single{};
            std::copy_n(data.begin(), 16, single.begin());
            AESBlock separateOut{};
            // The separate output has to be computed first, while single still holds the input
            // that the next call overwrites.
            EncryptBlock(single, separateOut, encryption);
            EncryptBlock(single, single, encryption);
            EXPECT_EQ(single, separateOut);
            // single now holds ciphertext, and again the separate call goes before the one that
            // replaces it.
            DecryptBlock(single, separateOut, decryption);
            DecryptBlock(single, single, decryption);
            EXPECT_EQ(single, separateOut);
            // Agreement alone could hide the same mistake in both calls; the block must also be
            // back to the first 16 data bytes.
            EXPECT_TRUE(std::equal(single.begin(), single.end(), data.begin()));
        });
    }
}

}  // namespace
}  // namespace kelvora::crypto
