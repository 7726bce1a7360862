/*
 * Checks how bytes turn into pairs of uppercase hex digits under a repeating eight-byte table, how
 * they are read back, and how such a table is parsed from text. Output that must stay the same is
 * compared with written-out values, and round trips cover the other texts. Most checks run under
 * the default table and otherTable, so a function that ignored its table argument would fail.
 */
#include "core/crypto/Scramble.h"

#include "core/io/Errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kelvora::crypto {
namespace {

// Eight different values, none equal to the default table's entry in the same slot, so a wrong
// table or slot shows when zero bytes are scrambled.
const ScrambleTable otherTable = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

std::string everyByte() {
    std::string text;
    // The counter is an int: an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        text += static_cast<char>(i);
    return text;
}

TEST(Scramble, ZeroBytesShowTheTableWithPeriodEight) {
    // Key box files written earlier can only be read back with this very
    // value; a change here must be deliberate.
    EXPECT_EQ(ScrambleHex(std::string(9, '\0')), "5A3C96E127B44DC85A");
    // Nine bytes are one more than the table holds, so the last pair comes from the first slot
    // again: 01 after 80 here, 5A after C8 above.
    EXPECT_EQ(ScrambleHex(std::string(9, '\0'), otherTable), "010204081020408001");
    EXPECT_EQ(ScrambleHex(""), "");
    EXPECT_EQ(UnscrambleHex(""), "");
}

TEST(Scramble, RoundTripsEveryByteAtEveryLength) {
    const std::string bytes = everyByte();
    for (const ScrambleTable& table : {defaultScrambleTable(), otherTable}) {
        // The bytes are doubled below because a text can run past value 255: length 19 starts at
        // 247 and needs 19 bytes where only 9 are left.
        for (std::size_t length = 0; length <= 20; ++length) {
            // Start each text at a different byte so every value meets every table slot.
            const std::string text = (bytes + bytes).substr(length * 13 % 256, length);
            const std::string hex = ScrambleHex(text, table);
            ASSERT_EQ(hex.size(), 2 * length);
            EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
            EXPECT_EQ(UnscrambleHex(hex, table), text) << "length " << length;
        }
        EXPECT_EQ(UnscrambleHex(ScrambleHex(bytes, table), table), bytes);
    }
}

TEST(Scramble, PositionDecidesTheTableSlot) {
    // Character n fills hex digits 2n and 2n+1, so offset 16 is the ninth character, back in the
    // first slot, and offset 2 is the second.
    const std::string hex = ScrambleHex("xxxxxxxxx");
    EXPECT_EQ(hex.substr(0, 2), hex.substr(16, 2));
    EXPECT_NE(hex.substr(0, 2), hex.substr(2, 2));
}

TEST(Scramble, TextScrambledUnderOneTableDoesNotReadBackUnderAnother) {
    const std::string hex = ScrambleHex("bank login", otherTable);
    EXPECT_NE(hex, ScrambleHex("bank login"));
    // A wrong table gives other text, not an exception, so the caller gets no sign of the
    // mismatch.
    EXPECT_NE(UnscrambleHex(hex), "bank login");
}

TEST(Unscramble, IgnoresOddLastCharacterAndAcceptsLowercase) {
    const std::string hex = ScrambleHex("Mail \xff");
    std::string lower = hex;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(UnscrambleHex(lower), "Mail \xff");
    EXPECT_EQ(UnscrambleHex(hex + "7"), "Mail \xff");
    EXPECT_EQ(UnscrambleHex(hex + "Z"), "Mail \xff");  // never read, so never checked
    EXPECT_EQ(UnscrambleHex("7"), "");
}

TEST(Unscramble, BadPairRaisesConvertErrorNamingIt) {
    // The case 5A3G shows that the message names the failing pair, not the whole text. A
    // strtol-style parser would take a sign, a leading blank or the 0 of 0x, so those pairs are
    // listed too.
    const struct {
        std::string hex;
        std::string message;
    } cases[] = {
        {"ZZ", "'$ZZ' is not a valid integer value"},   {"5A3G", "'$3G' is not a valid integer value"},
        {"5A-1", "'$-1' is not a valid integer value"}, {" 1", "'$ 1' is not a valid integer value"},
        {"0x", "'$0x' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        try {
            UnscrambleHex(c.hex);
            ADD_FAILURE() << "no error for " << c.hex;
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ScrambleTableSetting, ParsesExactlySixteenHexDigits) {
    EXPECT_EQ(parseScrambleTable("5A3C96E127B44DC8"), defaultScrambleTable());
    EXPECT_EQ(parseScrambleTable("5a3c96e127b44dc8"), defaultScrambleTable());
    EXPECT_EQ(parseScrambleTable("0102040810204080"), otherTable);
    EXPECT_EQ(parseScrambleTable("0000000000000001"), (ScrambleTable{0, 0, 0, 0, 0, 0, 0, 1}));
    // The entries with G and 0x have sixteen characters, so only a check of each character refuses
    // them. The others have 0, 15 or 17.
    for (const char* bad : {"", "5A3C96E127B44DC", "5A3C96E127B44DC8A", "5A3C96E127B44DCG", " 5A3C96E127B44DC8",
                            "5A3C96E127B44DC8 ", "0x5A3C96E127B44D", "5A 3C 96 E1 27 B4"}) {
        EXPECT_EQ(parseScrambleTable(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(ScrambleTableSetting, RefusesAllZeroTable) {
    // An all-zero table would store key box names in plain hexadecimal.
    EXPECT_EQ(parseScrambleTable("0000000000000000"), std::nullopt);
}

}  // namespace
}  // namespace kelvora::crypto
