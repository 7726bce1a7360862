/*
 * Pins down the hex conversions and the AES text encryption whose results are hex. Encrypted text
 * is an eight-byte length, low byte first, followed by the zero-padded text in whole 16-byte
 * blocks. The layout test rebuilds one block with the lower-level AES calls, while the others go
 * through the text functions in both directions and tell failures apart by exception type. The
 * last test works on the process-wide ProgressState, so it resets it before and after use.
 */
#include "core/crypto/StreamCipher.h"

#include "core/crypto/Aes.h"
#include "core/io/Errors.h"

#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::crypto {
namespace {

using test::fromHex;

TEST(HexTest, BytesToHexIsUppercaseHighNibbleFirst) {
    EXPECT_EQ(BytesToHex(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(BytesToHex(std::vector<std::uint8_t>{0x00, 0xab, 0x0f, 0xf0, 0x9c}), "00AB0FF09C");
}

TEST(HexTest, HexToBytesReadsPairsAndALoneLastDigit) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    // A lone last digit becomes the low half of its byte: "41a" gives 0x41, 0x0a and not 0xa0.
    const std::vector<Case> cases = {
        {"", {}}, {"41a", {0x41, 0x0a}}, {"aBcD", {0xab, 0xcd}}, {"00FF7f", {0x00, 0xff, 0x7f}}, {"7", {0x07}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text;

    // All 256 values go both ways, so each hex digit is met in the high and in the low position.
    std::vector<std::uint8_t> all(256);
    for (unsigned i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(HexToBytes(BytesToHex(all)), all);
}

TEST(HexTest, HexToBytesNamesTheBadPair) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Pairs are counted from the start, and the message quotes the failing one after "0x": "414g"
    // passes "41" and fails on "4g", while "41-" fails on its single last character.
    const std::vector<Case> cases = {
        {"G1", "'0xG1' is not a valid integer value"},   {"414g", "'0x4g' is not a valid integer value"},
        {"41 2", "'0x 2' is not a valid integer value"}, {"41-", "'0x-' is not a valid integer value"},
        {"4142x", "'0xx' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            HexToBytes(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(TextCipherTest, EncryptTextLayout) {
    // An empty text has no block at all, just the zero length: 8 bytes, 16 digits.
    EXPECT_EQ(EncryptTextAES("", "pw", AESKeySize::Bits128), std::string(16, '0'));

    const std::string hex = EncryptTextAES("abc", "pw", AESKeySize::Bits128);
    // 8 length bytes and one 16-byte block make 24 bytes, so 48 digits.
    ASSERT_EQ(hex.size(), 48u);
    EXPECT_EQ(hex.substr(0, 16), "0300000000000000");
    // The elements not listed are zero, so this expects both the password and the text to be
    // filled up with zeros to 16 bytes.
    AESKey128 key{'p', 'w'};
    AESBlock block{'a', 'b', 'c'};
    EncryptBlock(block, block, ExpandKeyForEncryption(key));
    EXPECT_EQ(hex.substr(16), BytesToHex(block));

    // A text that fills its blocks gets no extra one: 16 bytes stay one block (32 digits), 17 need
    // two (64 digits).
    EXPECT_EQ(EncryptTextAES(std::string(16, 'x'), "pw", AESKeySize::Bits128).size(), 16u + 32u);
    EXPECT_EQ(EncryptTextAES(std::string(17, 'x'), "pw", AESKeySize::Bits128).size(), 16u + 64u);
}

// The padding is kept: callers show the text up to its first zero byte.
TEST(TextCipherTest, DecryptTextKeepsThePadding) {
    for (const AESKeySize size : {AESKeySize::Bits128, AESKeySize::Bits192, AESKeySize::Bits256}) {
        SCOPED_TRACE(static_cast<int>(size));
        EXPECT_EQ(DecryptTextAES(EncryptTextAES("abc", "key", size), "key", size),
                  std::string("abc") + std::string(13, '\0'));
        const std::string exact(32, 'q');
        EXPECT_EQ(DecryptTextAES(EncryptTextAES(exact, "key", size), "key", size), exact);
        EXPECT_EQ(DecryptTextAES(EncryptTextAES("", "key", size), "key", size), "");
    }
    // Re-encrypting the padded text records the padded length.
    const std::string padded =
        DecryptTextAES(EncryptTextAES("abc", "old", AESKeySize::Bits128), "old", AESKeySize::Bits128);
    // The padded text is 16 bytes long, 0x10, where the original "abc" gave 03 as its first byte.
    EXPECT_EQ(EncryptTextAES(padded, "new", AESKeySize::Bits128).substr(0, 16), "1000000000000000");
}

// The stored length is not applied, so only its presence is required.
TEST(TextCipherTest, DecryptTextFailures) {
    const std::string good = EncryptTextAES("abc", "pw", AESKeySize::Bits128);
    struct Case {
        const char* fault;
        std::string hex;
        std::optional<std::string> aesMessage;  // none: a read error
    };
    // 14 digits are 7 bytes, one short of the length field. Dropping two digits from the good text
    // leaves 15 ciphertext bytes, which is no whole block.
    const std::vector<Case> cases = {
        {"fewer than 8 bytes", std::string(14, '0'), std::nullopt},
        {"ciphertext not whole blocks", good.substr(0, good.size() - 2), "Invalid buffer size for decryption"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        try {
            DecryptTextAES(c.hex, "pw", AESKeySize::Bits128);
            ADD_FAILURE() << "no exception";
        } catch (const EReadError& e) {
            EXPECT_FALSE(c.aesMessage.has_value());
            EXPECT_STREQ(e.what(), "Stream read error");
        } catch (const EAESError& e) {
            ASSERT_TRUE(c.aesMessage.has_value());
            EXPECT_EQ(e.what(), *c.aesMessage);
        }
    }
    EXPECT_EQ(DecryptTextAES("0300000000000000", "pw", AESKeySize::Bits128), "");
    // The hex is decoded before the block size is checked; otherwise this short tail would raise
    // EAESError.
    EXPECT_THROW(DecryptTextAES(good.substr(0, 16) + "zz", "pw", AESKeySize::Bits128), EConvertError);
}

// Text operations run on the user-interface thread while a batch may be
// under way: they neither report nor obey a cancel.
TEST(TextCipherTest, TextOperationsLeaveProgressStateAlone) {
    ProgressState& progress = ProgressState::global();
    progress.reset();
    // The values all differ from one another, so a stray write or a mix-up between fields shows.
    progress.State = 9;
    progress.BytesDone = 123;
    progress.BytesTotal = 456;
    progress.ChunksDone = 7;
    progress.ChunksTotal = 8;
    progress.requestCancel();

    // 1000 bytes are padded to 63 blocks, 1008 bytes, so the comparison leaves out the last 8
    // zeros.
    const std::string text(1000, 't');
    const std::string hex = EncryptTextAES(text, "pw", AESKeySize::Bits128);
    EXPECT_EQ(DecryptTextAES(hex, "pw", AESKeySize::Bits128).substr(0, text.size()), text);

    EXPECT_EQ(progress.State.load(), 9);
    EXPECT_EQ(progress.BytesDone.load(), 123);
    EXPECT_EQ(progress.BytesTotal.load(), 456);
    EXPECT_EQ(progress.CancelFlag.load(), ProgressState::Cancel);
    EXPECT_EQ(progress.ChunksDone.load(), 7);
    EXPECT_EQ(progress.ChunksTotal.load(), 8);
    progress.reset();
}

}  // namespace
}  // namespace kelvora::crypto
