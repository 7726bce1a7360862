#pragma once

// The three primitives of the Kelvora 2 format, behind one small interface so
// that the same format code runs on libsodium and on libgcrypt. The Linux
// self-unlocking program takes all three from libsodium, the Windows one all
// three from libgcrypt (Debian has no libsodium for mingw-w64), and the Linux
// programs mix them (DefaultBackend.cpp says how and why). Both give the same
// bytes for the same inputs; a test checks it.
//
//   const Backend& crypto = defaultBackend();
//   crypto.argon2id(out, password, salt, memoryKiB, passes);   // RFC 9106, v1.3, one lane
//   crypto.seal(box, plain, key, nonce, ad);                    // RFC 8439 AEAD
//   if (!crypto.open(plain, box, key, nonce, ad)) ...           // forged or damaged

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvora::strong {

inline constexpr std::size_t KeySize = 32;
inline constexpr std::size_t NonceSize = 12;
inline constexpr std::size_t TagSize = 16;
inline constexpr std::size_t SaltSize = 16;

using AeadKey = std::array<std::uint8_t, KeySize>;
using Nonce = std::array<std::uint8_t, NonceSize>;

class Backend {
public:
    virtual ~Backend() = default;

    // A short name for messages and tests: "libsodium" or "libgcrypt".
    virtual const char* name() const noexcept = 0;

    // Argon2id version 1.3 (RFC 9106) with parallelism 1, filling `out`
    // (any length from 16 bytes on). Raises Exception when the memory cannot
    // be had or the parameters are refused.
    virtual void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                          std::span<const std::uint8_t, SaltSize> salt, std::uint32_t memoryKiB,
                          std::uint32_t passes) const = 0;

    // ChaCha20-Poly1305 as RFC 8439 defines it: `box` receives the
    // ciphertext followed by the 16-byte tag (plain.size() + 16 bytes).
    // `plain` may start at box's first byte: the chunk is sealed in place.
    virtual void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const AeadKey& key,
                      const Nonce& nonce, std::span<const std::uint8_t> ad) const = 0;

    // The inverse of seal: `plain` receives box.size() - 16 bytes, written
    // only when the tag is right. False for a wrong key, nonce, ad or a
    // changed box. `plain` may start at box's first byte (in place); a
    // failed open may then have changed the box.
    virtual bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const AeadKey& key,
                      const Nonce& nonce, std::span<const std::uint8_t> ad) const = 0;

    // Bytes from the system's cryptographic random source.
    virtual void randomBytes(std::span<std::uint8_t> out) const = 0;
};

// The backend this program is built with (DefaultBackend.cpp says which).
const Backend& defaultBackend();

// Each backend, for programs and tests that name one.
const Backend& sodiumBackend();
const Backend& gcryptBackend();

}  // namespace kelvora::strong
