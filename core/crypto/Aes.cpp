/*
 * Encrypts and decrypts 16-byte AES blocks for the three key sizes. A key is first expanded into a
 * schedule, one form for encryption and another for decryption; both share a type, so the caller
 * must keep them apart. The single-block functions run the table rounds written here, while
 * encryptBlocks and decryptBlocks choose on each call between those rounds and the processor's AES
 * instructions. The table rounds handle each block by itself, with no chaining or padding.
 */
#include "core/crypto/Aes.h"

#include "core/crypto/AesNi.h"
#include "core/crypto/AesTables.h"

#include <bit>
#include <utility>

namespace kelvora::crypto {
namespace {

using State = std::array<std::uint32_t, 4>;

// Column c of a block is bytes 4c..4c+3, row 0 in the low byte (FIPS-197 section 3.4).
constexpr std::uint32_t load32le(const std::uint8_t* p) noexcept {
    // The widening comes before the shifts: a plain byte promotes to int, and << 24 could reach
    // its sign bit. Bytes 01 02 03 04 give 0x04030201 on any host, at any alignment.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

constexpr void store32le(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

constexpr std::uint32_t byteOf(std::uint32_t word, int row) noexcept {
    return (word >> (8 * row)) & 0xff;
}

constexpr std::uint32_t subWord(std::uint32_t w) noexcept {
    return tables::SBox[byteOf(w, 0)] | tables::SBox[byteOf(w, 1)] << 8 | tables::SBox[byteOf(w, 2)] << 16 |
           tables::SBox[byteOf(w, 3)] << 24;
}

// xtime on the four bytes of a column at once.
constexpr std::uint32_t doubleBytes(std::uint32_t w) noexcept {
    // Clearing each top bit before the shift keeps it out of the next byte; those bits, brought
    // down to 0 or 1 per byte, then mix in 0x1b where a byte overflowed. 0x8001 gives 0x1b02: byte
    // 01 doubles to 02, byte 80 to 1b.
    return ((w & 0x7f7f7f7fu) << 1) ^ (((w >> 7) & 0x01010101u) * 0x1bu);
}

// FIPS-197 section 5.3.3 on one column: row i of the result is
// 0e·a[i] ^ 0b·a[i+1] ^ 0d·a[i+2] ^ 09·a[i+3].
constexpr std::uint32_t invMixColumn(std::uint32_t w) noexcept {
    const std::uint32_t x2 = doubleBytes(w);
    const std::uint32_t x4 = doubleBytes(x2);
    const std::uint32_t x8 = doubleBytes(x4);
    const std::uint32_t x9 = x8 ^ w;
    const std::uint32_t xb = x8 ^ x2 ^ w;
    const std::uint32_t xd = x8 ^ x4 ^ w;
    const std::uint32_t xe = x8 ^ x4 ^ x2;
    return xe ^ std::rotr(xb, 8) ^ std::rotr(xd, 16) ^ std::rotr(x9, 24);
}

// FIPS-197 section 5.2. RotWord moves byte 1 to row 0, which on the
// little-endian column word is a right rotation by 8.
template <std::size_t Nk, std::size_t Steps, std::size_t Words>
void expandKey(const std::uint8_t* key, std::array<std::uint32_t, Words>& w) noexcept {
    static_assert(Nk + Steps * Nk == Words);
    for (std::size_t i = 0; i < Nk; ++i)
        w[i] = load32le(key + 4 * i);
    for (std::size_t step = 1; step <= Steps; ++step) {
        const std::size_t first = Nk * step;
        w[first] = w[first - Nk] ^ subWord(std::rotr(w[first - 1], 8)) ^ tables::RoundConstants[step];
        for (std::size_t k = 1; k < Nk; ++k) {
            const std::size_t i = first + k;
            // 256-bit keys substitute once more halfway through each group, without rotation or
            // constant: w[12] in the first step.
            if (Nk == 8 && k == 4)
                w[i] = w[i - Nk] ^ subWord(w[i - 1]);
            else
                w[i] = w[i - Nk] ^ w[i - 1];
        }
    }
}

// The equivalent inverse cipher (FIPS-197 section 5.3.5) wants round keys
// 1..Nr-1 passed through InvMixColumns; keys 0 and Nr stay as they are.
template <std::size_t Nr, std::size_t Words>
void toDecryptionForm(std::array<std::uint32_t, Words>& w) noexcept {
    // With Nr = 10 this changes words 4 to 39 and leaves 0 to 3 and 40 to 43. It must run just
    // once on a schedule, since a second pass would transform the keys again.
    for (std::size_t i = 4; i < 4 * Nr; ++i)
        w[i] = invMixColumn(w[i]);
}

// One full round: SubBytes, ShiftRows, MixColumns and AddRoundKey. Output
// column c takes row r from column c + r (ShiftRows), looked up in the one
// round table and rotated into row r.
[[gnu::always_inline]] inline std::uint32_t encryptColumn(const State& s, int c, std::uint32_t roundKey) noexcept {
    // One table can serve all rows because each column of the MixColumns matrix is the one before
    // it turned by one byte. The & 3 wraps round the block: c = 3 reads columns 3, 0, 1, 2.
    return tables::EncryptRound[byteOf(s[c], 0)] ^ std::rotl(tables::EncryptRound[byteOf(s[(c + 1) & 3], 1)], 8) ^
           std::rotl(tables::EncryptRound[byteOf(s[(c + 2) & 3], 2)], 16) ^
           std::rotl(tables::EncryptRound[byteOf(s[(c + 3) & 3], 3)], 24) ^ roundKey;
}

// The inverse round of the equivalent inverse cipher: InvShiftRows takes row
// r from column c - r.
[[gnu::always_inline]] inline std::uint32_t decryptColumn(const State& s, int c, std::uint32_t roundKey) noexcept {
    // c + 3 is c - 1 modulo 4 without going negative: c = 0 reads columns 0, 3, 2, 1. The round
    // key must already be in decryption form.
    return tables::DecryptRound[byteOf(s[c], 0)] ^ std::rotl(tables::DecryptRound[byteOf(s[(c + 3) & 3], 1)], 8) ^
           std::rotl(tables::DecryptRound[byteOf(s[(c + 2) & 3], 2)], 16) ^
           std::rotl(tables::DecryptRound[byteOf(s[(c + 1) & 3], 3)], 24) ^ roundKey;
}

// Returns a new state because the output columns are all built from the old ones; updating s in
// place would feed new columns to later lookups.
[[gnu::always_inline]] inline State encryptRound(const State& s, const std::uint32_t* rk) noexcept {
    return {encryptColumn(s, 0, rk[0]), encryptColumn(s, 1, rk[1]), encryptColumn(s, 2, rk[2]),
            encryptColumn(s, 3, rk[3])};
}

[[gnu::always_inline]] inline State decryptRound(const State& s, const std::uint32_t* rk) noexcept {
    return {decryptColumn(s, 0, rk[0]), decryptColumn(s, 1, rk[1]), decryptColumn(s, 2, rk[2]),
            decryptColumn(s, 3, rk[3])};
}

// The last round has no MixColumns, so it uses the plain S-box. The four bytes do not overlap and
// can be joined with |; the key is then XORed in.
[[gnu::always_inline]] inline std::uint32_t lastEncryptColumn(const State& s, int c, std::uint32_t roundKey) noexcept {
    return (tables::SBox[byteOf(s[c], 0)] | tables::SBox[byteOf(s[(c + 1) & 3], 1)] << 8 |
            tables::SBox[byteOf(s[(c + 2) & 3], 2)] << 16 | tables::SBox[byteOf(s[(c + 3) & 3], 3)] << 24) ^
           roundKey;
}

[[gnu::always_inline]] inline std::uint32_t lastDecryptColumn(const State& s, int c, std::uint32_t roundKey) noexcept {
    return (tables::InvSBox[byteOf(s[c], 0)] | tables::InvSBox[byteOf(s[(c + 3) & 3], 1)] << 8 |
            tables::InvSBox[byteOf(s[(c + 2) & 3], 2)] << 16 | tables::InvSBox[byteOf(s[(c + 1) & 3], 3)] << 24) ^
           roundKey;
}

// One instance per key size: the fold expands the Nr - 1 full rounds at
// compile time, so every schedule offset is a constant and no round counter
// runs. The whole input is read before any output byte is written.
template <std::size_t Nr>
void encryptOne(const std::uint8_t* in, std::uint8_t* out, const std::uint32_t* w) noexcept {
    State s{load32le(in) ^ w[0], load32le(in + 4) ^ w[1], load32le(in + 8) ^ w[2], load32le(in + 12) ^ w[3]};
    // A comma fold runs left to right, so each round gets the state of the one before. For Nr =
    // 10, R runs 0 to 8 and the keys start at words 4 to 36; word 40 is left for the last round.
    [&]<std::size_t... R>(std::index_sequence<R...>) {
        ((s = encryptRound(s, w + 4 * (R + 1))), ...);
    }
    (std::make_index_sequence<Nr - 1>{});
    const std::uint32_t* last = w + 4 * Nr;
    store32le(out, lastEncryptColumn(s, 0, last[0]));
    store32le(out + 4, lastEncryptColumn(s, 1, last[1]));
    store32le(out + 8, lastEncryptColumn(s, 2, last[2]));
    store32le(out + 12, lastEncryptColumn(s, 3, last[3]));
}

template <std::size_t Nr>
void decryptOne(const std::uint8_t* in, std::uint8_t* out, const std::uint32_t* w) noexcept {
    // Decryption walks the schedule backwards: for Nr = 10 it starts with words 40 to 43, the fold
    // takes the keys at 36 down to 4, and words 0 to 3 finish it.
    const std::uint32_t* first = w + 4 * Nr;
    State s{load32le(in) ^ first[0], load32le(in + 4) ^ first[1], load32le(in + 8) ^ first[2],
            load32le(in + 12) ^ first[3]};
    [&]<std::size_t... R>(std::index_sequence<R...>) {
        ((s = decryptRound(s, w + 4 * (Nr - 1 - R))), ...);
    }
    (std::make_index_sequence<Nr - 1>{});
    store32le(out, lastDecryptColumn(s, 0, w[0]));
    store32le(out + 4, lastDecryptColumn(s, 1, w[1]));
    store32le(out + 8, lastDecryptColumn(s, 2, w[2]));
    store32le(out + 12, lastDecryptColumn(s, 3, w[3]));
}

// Zero blocks do nothing. Encrypting in place works, as each block is read before it is written,
// but an output starting inside later input would overwrite blocks not yet read.
template <std::size_t Nr, class Schedule>
void encryptTable(const Schedule& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    for (std::size_t i = 0; i < blocks; ++i)
        encryptOne<Nr>(in + 16 * i, out + 16 * i, key.words.data());
}

template <std::size_t Nr, class Schedule>
void decryptTable(const Schedule& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    for (std::size_t i = 0; i < blocks; ++i)
        decryptOne<Nr>(in + 16 * i, out + 16 * i, key.words.data());
}

// Support is checked here as well, so that asking for Instructions on a processor without them
// falls back to the tables.
bool useInstructions(AesPath path) noexcept {
    return path == AesPath::Instructions && aesni::supported();
}

}  // namespace

ExpandedKey128 ExpandKeyForEncryption(const AESKey128& key) {
    ExpandedKey128 schedule;
    expandKey<4, 10>(key.data(), schedule.words);
    return schedule;
}

// Thirteen round keys need 52 words; 7 steps of 6 would reach only 48, so 8 run and fill 54. The
// table rounds do not read the last two.
ExpandedKey192 ExpandKeyForEncryption(const AESKey192& key) {
    ExpandedKey192 schedule;
    expandKey<6, 8>(key.data(), schedule.words);
    return schedule;
}

// Fifteen round keys need 60 words; 6 steps of 8 would reach only 56, so 7 run and fill 64, four
// more than the table rounds read.
ExpandedKey256 ExpandKeyForEncryption(const AESKey256& key) {
    ExpandedKey256 schedule;
    expandKey<8, 7>(key.data(), schedule.words);
    return schedule;
}

ExpandedKey128 ExpandKeyForDecryption(const AESKey128& key) {
    ExpandedKey128 schedule = ExpandKeyForEncryption(key);
    toDecryptionForm<10>(schedule.words);
    return schedule;
}

ExpandedKey192 ExpandKeyForDecryption(const AESKey192& key) {
    ExpandedKey192 schedule = ExpandKeyForEncryption(key);
    toDecryptionForm<12>(schedule.words);
    return schedule;
}

ExpandedKey256 ExpandKeyForDecryption(const AESKey256& key) {
    ExpandedKey256 schedule = ExpandKeyForEncryption(key);
    toDecryptionForm<14>(schedule.words);
    return schedule;
}

void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey128& key) noexcept {
    encryptOne<10>(in.data(), out.data(), key.words.data());
}
void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey192& key) noexcept {
    encryptOne<12>(in.data(), out.data(), key.words.data());
}
void EncryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey256& key) noexcept {
    encryptOne<14>(in.data(), out.data(), key.words.data());
}
// key must come from ExpandKeyForDecryption; an encryption schedule compiles just as well and
// gives wrong output without an error.
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey128& key) noexcept {
    decryptOne<10>(in.data(), out.data(), key.words.data());
}
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey192& key) noexcept {
    decryptOne<12>(in.data(), out.data(), key.words.data());
}
void DecryptBlock(const AESBlock& in, AESBlock& out, const ExpandedKey256& key) noexcept {
    decryptOne<14>(in.data(), out.data(), key.words.data());
}

bool aesInstructionsAvailable() noexcept {
    return aesni::supported();
}

AesPath bestAesPath() noexcept {
    return aesni::supported() ? AesPath::Instructions : AesPath::Table;
}

// in and out must each hold 16 * blocks bytes; nothing here checks it.
void encryptBlocks(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::encrypt(key, in, out, blocks);
    else
        encryptTable<10>(key, in, out, blocks);
}

// The round count must fit the schedule: with 14 in place of 12 the table rounds would read up to
// word 59 of the 54 held here.
void encryptBlocks(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::encrypt(key, in, out, blocks);
    else
        encryptTable<12>(key, in, out, blocks);
}

void encryptBlocks(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::encrypt(key, in, out, blocks);
    else
        encryptTable<14>(key, in, out, blocks);
}

void decryptBlocks(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::decrypt(key, in, out, blocks);
    else
        decryptTable<10>(key, in, out, blocks);
}

void decryptBlocks(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::decrypt(key, in, out, blocks);
    else
        decryptTable<12>(key, in, out, blocks);
}

// The table path begins at words 56 to 59 and reaches words 0 to 3 last.
void decryptBlocks(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                   AesPath path) noexcept {
    if (useInstructions(path))
        aesni::decrypt(key, in, out, blocks);
    else
        decryptTable<14>(key, in, out, blocks);
}

}  // namespace kelvora::crypto
