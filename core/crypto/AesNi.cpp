#include "core/crypto/AesNi.h"

#if defined(__x86_64__) || defined(__i386__)
#define KELVORA_HAVE_AESNI 1
#include <immintrin.h>
#endif

namespace kelvora::crypto::aesni {

#if KELVORA_HAVE_AESNI

// Only these functions are compiled for the AES instructions; the rest of the
// build keeps the baseline instruction set, and supported() guards the calls.
#define KELVORA_AESNI_TARGET __attribute__((target("aes,sse4.1")))

namespace {

// AESENC and AESDEC each take several cycles but start a new one every cycle
// or two, so eight independent blocks keep the unit busy.
constexpr std::size_t Lanes = 8;

// A schedule word holds its first byte in the low bits, which is the byte
// order the instructions expect of a round key.
KELVORA_AESNI_TARGET inline __m128i roundKey(const std::uint32_t* w, std::size_t round) {
    const std::uint32_t* k = w + 4 * round;
    return _mm_set_epi32(static_cast<int>(k[3]), static_cast<int>(k[2]), static_cast<int>(k[1]),
                         static_cast<int>(k[0]));
}

KELVORA_AESNI_TARGET inline __m128i loadBlock(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KELVORA_AESNI_TARGET inline void storeBlock(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The two directions differ only in their round instructions and in the
// order of the round keys. Decryption uses the equivalent inverse cipher's
// schedule (FIPS-197 section 5.3.5), which is what AESDEC expects, from
// round key Nr down to round key 0.
struct Encrypting {
    static constexpr bool Forward = true;
    KELVORA_AESNI_TARGET static __m128i round(__m128i b, __m128i k) { return _mm_aesenc_si128(b, k); }
    KELVORA_AESNI_TARGET static __m128i last(__m128i b, __m128i k) { return _mm_aesenclast_si128(b, k); }
};

struct Decrypting {
    static constexpr bool Forward = false;
    KELVORA_AESNI_TARGET static __m128i round(__m128i b, __m128i k) { return _mm_aesdec_si128(b, k); }
    KELVORA_AESNI_TARGET static __m128i last(__m128i b, __m128i k) { return _mm_aesdeclast_si128(b, k); }
};

template <class Direction, std::size_t Nr>
KELVORA_AESNI_TARGET void runBlocks(const std::uint32_t* w, const std::uint8_t* in, std::uint8_t* out,
                                    std::size_t blocks) {
    // The round keys in the order they are used.
    __m128i k[Nr + 1];
#pragma GCC unroll 16
    for (std::size_t r = 0; r <= Nr; ++r)
        k[r] = roundKey(w, Direction::Forward ? r : Nr - r);

    for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes) {
        __m128i b[Lanes];
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i)
            b[i] = _mm_xor_si128(loadBlock(in + 16 * i), k[0]);
#pragma GCC unroll 16
        for (std::size_t r = 1; r < Nr; ++r) {
#pragma GCC unroll 8
            for (std::size_t i = 0; i < Lanes; ++i)
                b[i] = Direction::round(b[i], k[r]);
        }
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Lanes; ++i)
            storeBlock(out + 16 * i, Direction::last(b[i], k[Nr]));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i b = _mm_xor_si128(loadBlock(in), k[0]);
#pragma GCC unroll 16
        for (std::size_t r = 1; r < Nr; ++r)
            b = Direction::round(b, k[r]);
        storeBlock(out, Direction::last(b, k[Nr]));
    }
}

bool detect() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

}  // namespace

bool supported() noexcept {
    static const bool present = detect();
    return present;
}

void encrypt(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Encrypting, 10>(key.words.data(), in, out, blocks);
}
void encrypt(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Encrypting, 12>(key.words.data(), in, out, blocks);
}
void encrypt(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Encrypting, 14>(key.words.data(), in, out, blocks);
}
void decrypt(const ExpandedKey128& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Decrypting, 10>(key.words.data(), in, out, blocks);
}
void decrypt(const ExpandedKey192& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Decrypting, 12>(key.words.data(), in, out, blocks);
}
void decrypt(const ExpandedKey256& key, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) noexcept {
    runBlocks<Decrypting, 14>(key.words.data(), in, out, blocks);
}

#else

// Other processors run the table path only.
bool supported() noexcept {
    return false;
}
void encrypt(const ExpandedKey128&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void encrypt(const ExpandedKey192&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void encrypt(const ExpandedKey256&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void decrypt(const ExpandedKey128&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void decrypt(const ExpandedKey192&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}
void decrypt(const ExpandedKey256&, const std::uint8_t*, std::uint8_t*, std::size_t) noexcept {}

#endif

}  // namespace kelvora::crypto::aesni
