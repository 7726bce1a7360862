/*
 * Hashes text held in memory with MD5 and derives the password verifier from such hashes. Bytes
 * collect in a 64-byte block, and each full block is folded into four 32-bit chaining words.
 * Padding and the length go through the same update path as the message, so the final compression
 * happens inside the finishing call. That call leaves the hasher changed, so one object serves one
 * message, and the free functions at the end build a new one per digest.
 */
#include "core/crypto/Md5.h"

#include "core/crypto/WipeMemory.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace kelvora::crypto {
namespace {

// RFC 1321 section 3.4: T[i] = floor(2^32 * abs(sin(i + 1))).
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Shift amounts of the four rounds, four per round, repeating.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Needs n from 1 to 31, since shifting a 32-bit value by 32 is undefined; the shift table holds 4
// to 23.
constexpr std::uint32_t rotateLeft(std::uint32_t x, int n) noexcept {
    return (x << n) | (x >> (32 - n));
}

// Assembling by shifts makes the result independent of the processor's byte order: bytes 01 02 03
// 04 give 0x04030201.
constexpr std::uint32_t load32le(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr void store32le(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

class Md5 {
public:
    Md5() = default;
    // A copy would hold a second set of the buffered message bytes.
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    // The block may hold password bytes.
    ~Md5() { wipeMemory(block_, sizeof block_); }

    void update(std::span<const std::uint8_t> data) noexcept {
        for (std::uint8_t byte : data) {
            // used_ is 0 to 63 here, because a full block is compressed and the index reset before
            // the next byte arrives.
            block_[used_++] = byte;
            if (used_ == 64) {
                compress();
                used_ = 0;
            }
        }
        // Padding is counted here too, which is why finish() takes the bit count before it adds
        // any.
        length_ += data.size();
    }

    Md5DigestBytes finish() noexcept {
        // RFC 1321 sections 3.1 and 3.2: one 0x80 byte, zeros up to 56 mod
        // 64, then the message length in bits as 64-bit little-endian.
        const std::uint64_t bits = length_ * 8;
        const std::uint8_t marker = 0x80;
        update({&marker, 1});
        const std::uint8_t zero = 0;
        // A 3-byte message has 4 bytes used after the marker and gets 52 zeros. A 60-byte one has
        // 61, so three zeros complete that block and 56 more go into the next.
        while (used_ != 56)
            update({&zero, 1});
        std::uint8_t lengthBytes[8];
        for (int i = 0; i < 8; ++i)
            lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        // These eight bytes take used_ from 56 to 64, so the last compress() runs here and state_
        // is final when read below.
        update(lengthBytes);

        Md5DigestBytes digest{};
        for (int i = 0; i < 4; ++i)
            store32le(digest.data() + 4 * i, state_[i]);
        return digest;
    }

private:
    void compress() noexcept {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = load32le(block_ + 4 * i);

        // Working copies, because the old chaining values are added back after the 64 steps.
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        for (int i = 0; i < 64; ++i) {
            const int round = i / 16;
            std::uint32_t f = 0;
            int k = 0;
            switch (round) {
                case 0:
                    f = (b & c) | (~b & d);
                    k = i;
                    break;
                case 1:
                    f = (b & d) | (c & ~d);
                    // Steps 16, 17 and 18 read words 1, 6 and 11. The multipliers 5, 3 and 7 are
                    // odd, so each round visits all 16 words once.
                    k = (5 * i + 1) % 16;
                    break;
                case 2:
                    f = b ^ c ^ d;
                    k = (3 * i + 5) % 16;
                    break;
                default:
                    f = c ^ (b | ~d);
                    k = (7 * i) % 16;
                    break;
            }
            // Unsigned addition wraps modulo 2^32, as MD5 requires. This must be computed before a
            // is overwritten.
            const std::uint32_t rotated = rotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
            // The order matters: each variable takes its neighbour's old value, so b changes last.
            a = d;
            d = c;
            c = b;
            b = b + rotated;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
    }

    // RFC 1321 section 3.3: the initial chaining values A, B, C, D.
    std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::uint8_t block_[64] = {};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// Writes the high half of each byte first and keeps leading zeros, so 0x0a becomes "0a" and the
// text is always 32 characters.
std::string lowerHex(const Md5DigestBytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

}  // namespace

Md5DigestBytes Md5Digest(std::string_view text) noexcept {
    Md5 md5;
    md5.update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return md5.finish();
}

std::string Md5Hex(std::string_view text) {
    return lowerHex(Md5Digest(text));
}

std::string PasswordDigest(std::string_view password) {
    // The inner digest stands in for the password, so it is wiped too.
    std::string inner = Md5Hex(password);
    std::string doubled;
    // Reserving all 64 characters up front keeps the appends from reallocating, which would leave
    // an unwiped piece of the inner digest in freed memory.
    doubled.reserve(2 * inner.size());
    doubled.append(inner).append(inner);
    std::string verifier = Md5Hex(doubled);
    wipeMemory(inner.data(), inner.size());
    wipeMemory(doubled.data(), doubled.size());
    return verifier;
}

}  // namespace kelvora::crypto
