#pragma once

// The constant tables of the table-driven AES (FIPS-197), computed by the
// compiler so that no hand-typed table can hold a typo. Private to the cipher.

#include <array>
#include <bit>
#include <cstdint>

namespace kelvora::crypto::tables {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197 section 4.2.1).
constexpr std::uint8_t xtime(std::uint8_t b) {
    return static_cast<std::uint8_t>((b << 1) ^ ((b & 0x80) != 0 ? 0x1b : 0x00));
}

constexpr std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

// FIPS-197 section 5.1.1: the multiplicative inverse followed by the affine
// transformation. Walks the field with the generator 03 so that p and q stay
// inverses of each other: p is multiplied by 03 and q divided by 03.
constexpr std::array<std::uint8_t, 256> makeSBoxBytes() {
    std::array<std::uint8_t, 256> box{};
    std::uint8_t p = 1;
    std::uint8_t q = 1;
    do {
        p = static_cast<std::uint8_t>(p ^ xtime(p));
        q = static_cast<std::uint8_t>(q ^ (q << 1));
        q = static_cast<std::uint8_t>(q ^ (q << 2));
        q = static_cast<std::uint8_t>(q ^ (q << 4));
        if ((q & 0x80) != 0) q ^= 0x09;
        const std::uint8_t affine =
            static_cast<std::uint8_t>(q ^ std::rotl(q, 1) ^ std::rotl(q, 2) ^ std::rotl(q, 3) ^ std::rotl(q, 4));
        box[p] = static_cast<std::uint8_t>(affine ^ 0x63);
    } while (p != 1);
    box[0] = 0x63;  // 0 has no inverse; the affine map alone gives 63
    return box;
}

inline constexpr std::array<std::uint8_t, 256> SBoxBytes = makeSBoxBytes();

constexpr std::array<std::uint32_t, 256> makeSBox() {
    std::array<std::uint32_t, 256> box{};
    for (unsigned x = 0; x < 256; ++x)
        box[x] = SBoxBytes[x];
    return box;
}

constexpr std::array<std::uint32_t, 256> makeInvSBox() {
    std::array<std::uint32_t, 256> box{};
    for (unsigned x = 0; x < 256; ++x)
        box[SBoxBytes[x]] = x;
    return box;
}

constexpr std::uint32_t packColumn(std::uint8_t row0, std::uint8_t row1, std::uint8_t row2, std::uint8_t row3) {
    return std::uint32_t{row0} | std::uint32_t{row1} << 8 | std::uint32_t{row2} << 16 | std::uint32_t{row3} << 24;
}

// Entry x is SubBytes and MixColumns of a column holding S-box input x in
// row 0: (02·S[x], S[x], S[x], 03·S[x]), row 0 in the low byte.
constexpr std::array<std::uint32_t, 256> makeEncryptRoundTable() {
    std::array<std::uint32_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        const std::uint8_t s = SBoxBytes[x];
        table[x] = packColumn(gfMultiply(s, 2), s, s, gfMultiply(s, 3));
    }
    return table;
}

// Entry x is InvSubBytes and InvMixColumns of a column holding x in row 0:
// (0e·InvS[x], 09·InvS[x], 0d·InvS[x], 0b·InvS[x]).
constexpr std::array<std::uint32_t, 256> makeDecryptRoundTable() {
    const std::array<std::uint32_t, 256> inverse = makeInvSBox();
    std::array<std::uint32_t, 256> table{};
    for (unsigned x = 0; x < 256; ++x) {
        const auto s = static_cast<std::uint8_t>(inverse[x]);
        table[x] = packColumn(gfMultiply(s, 0x0e), gfMultiply(s, 0x09), gfMultiply(s, 0x0d), gfMultiply(s, 0x0b));
    }
    return table;
}

// Rcon[j] of FIPS-197 section 5.2 in the low byte; entry 0 is unused.
constexpr std::array<std::uint32_t, 11> makeRoundConstants() {
    std::array<std::uint32_t, 11> rcon{};
    std::uint8_t value = 1;
    for (unsigned j = 1; j < rcon.size(); ++j) {
        rcon[j] = value;
        value = xtime(value);
    }
    return rcon;
}

inline constexpr std::array<std::uint32_t, 256> SBox = makeSBox();
inline constexpr std::array<std::uint32_t, 256> InvSBox = makeInvSBox();
inline constexpr std::array<std::uint32_t, 256> EncryptRound = makeEncryptRoundTable();
inline constexpr std::array<std::uint32_t, 256> DecryptRound = makeDecryptRoundTable();
inline constexpr std::array<std::uint32_t, 11> RoundConstants = makeRoundConstants();

static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xed && SBox[0xff] == 0x16, "FIPS-197 figure 7");
static_assert(InvSBox[0x63] == 0x00 && InvSBox[0xed] == 0x53, "FIPS-197 figure 14");
static_assert(RoundConstants[10] == 0x36, "FIPS-197 section 5.2");

}  // namespace kelvora::crypto::tables
