#pragma once

// Password keys and wrapped keys. A password is stretched once, with Argon2id,
// into a password key; every file (or, later, every save of a key box) gets a
// random key of its own, stored sealed under the password key, as age stores
// its file key. A batch of files then derives once, and still no key or
// nonce serves two files:
//
//   PasswordKey key = derivePasswordKey(password, freshSalt(), {});   // the slow step
//   AeadKey fileKey = randomKey();
//   WrappedKeyRecord record = key.wrap(fileKey, headerFields);        // nonce never repeats
//   ...
//   std::optional<AeadKey> opened = key.unwrap(record, headerFields); // nullopt: wrong password
//
// stretchPassword is the one place any password is run through Argon2id,
// for every format version and every caller.

#include "core/io/ProgressState.h"
#include "core/strong/Backend.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kelvora::strong {

using Salt = std::array<std::uint8_t, SaltSize>;

// Argon2id's cost, stored with every salt so that a later Kelvora can raise
// the defaults and still read older files.
struct KdfParams {
    std::uint32_t memoryKiB = 256 * 1024;
    std::uint32_t passes = 3;

    bool operator==(const KdfParams&) const = default;
};

// What a reader accepts: enough for any setting a later version may choose,
// bounded so that a crafted header cannot ask for terabytes or hours.
struct KdfLimits {
    static constexpr std::uint32_t MinMemoryKiB = 8;
    static constexpr std::uint32_t MaxMemoryKiB = 4u * 1024 * 1024;  // 4 GiB
    static constexpr std::uint32_t MinPasses = 1;
    static constexpr std::uint32_t MaxPasses = 64;
};

// Argon2id version 1.3, one lane, of the password's bytes under salt and
// params, filling `out` (16 bytes or more; outputs of different lengths share
// no bytes), through runArgon2id (KeyDerivation.h): Cancel in `progress`
// ends it at once (EAESExitError), a cost beyond this machine's memory is
// refused (EKdfTooCostly), and Exception when the memory cannot be had.
void stretchPassword(std::span<std::uint8_t> out, std::string_view password, const Salt& salt, const KdfParams& params,
                     const Backend& backend = defaultBackend(),
                     const ProgressState& progress = ProgressState::global());

// A key sealed with ChaCha20-Poly1305 under another: the 32 key bytes
// encrypted, then the 16-byte tag.
inline constexpr std::size_t WrappedKeySize = KeySize + TagSize;
using WrappedKey = std::array<std::uint8_t, WrappedKeySize>;

struct WrappedKeyRecord {
    Nonce nonce{};
    WrappedKey sealed{};
};

// Seals `key` under `wrappingKey`; `bound` (header fields, for instance) is
// authenticated with it. The caller guarantees the nonce is fresh for
// wrappingKey.
WrappedKey wrapKey(const AeadKey& key, const AeadKey& wrappingKey, const Nonce& nonce,
                   std::span<const std::uint8_t> bound, const Backend& backend = defaultBackend());
// The key, or nullopt when the wrapping key, the nonce, the bound bytes or
// the sealed bytes are not the ones it was wrapped with.
std::optional<AeadKey> unwrapKey(const WrappedKeyRecord& record, const AeadKey& wrappingKey,
                                 std::span<const std::uint8_t> bound, const Backend& backend = defaultBackend());

// The password key of one salt and cost. A writer makes one per batch (a
// fresh salt), and it numbers the keys it wraps: the wrap nonce is that
// number (8 bytes, little-endian) and 4 random bytes, so that it never
// repeats under the key. Wiped when it goes.
class PasswordKey {
public:
    PasswordKey(const AeadKey& key, const Salt& salt, const KdfParams& params) noexcept;
    PasswordKey(const PasswordKey& other) noexcept;
    PasswordKey& operator=(const PasswordKey&) = delete;
    ~PasswordKey();

    const Salt& salt() const noexcept { return salt_; }
    const KdfParams& params() const noexcept { return params_; }

    WrappedKeyRecord wrap(const AeadKey& key, std::span<const std::uint8_t> bound,
                          const Backend& backend = defaultBackend());
    // The same seal under a nonce of 12 random bytes, for a password key that
    // is derived again from the same salt later (a key box re-derives it at
    // every opening, where a count starting at 0 would repeat). Random 96-bit
    // nonces stay apart for far more wraps than any key box makes.
    WrappedKeyRecord wrapWithRandomNonce(const AeadKey& key, std::span<const std::uint8_t> bound,
                                         const Backend& backend = defaultBackend()) const;
    std::optional<AeadKey> unwrap(const WrappedKeyRecord& record, std::span<const std::uint8_t> bound,
                                  const Backend& backend = defaultBackend()) const;

private:
    AeadKey key_;
    Salt salt_;
    KdfParams params_;
    std::atomic<std::uint64_t> wrapped_{0};
};

// Argon2id's 32-byte output for the password under salt and params.
PasswordKey derivePasswordKey(std::string_view password, const Salt& salt, const KdfParams& params,
                              const Backend& backend = defaultBackend(),
                              const ProgressState& progress = ProgressState::global());

Salt freshSalt(const Backend& backend = defaultBackend());
AeadKey randomKey(const Backend& backend = defaultBackend());

// Unlocking a batch: the stretched passwords that opened a file lately, so
// that the other files of the same batch (the same salt and cost) skip the
// key derivation. An entry answers only for its own salt, cost, output
// length and password, and what it answers with is still checked against
// each file's own header (its wrapped key or key check) by the caller, who
// remembers an output only once that check passed. Holds a few entries,
// wiped when replaced or forgotten.
//
// Fills `out` from an entry or by stretchPassword; true when remembered.
bool rememberedOrStretched(std::span<std::uint8_t> out, std::string_view password, const Salt& salt,
                           const KdfParams& params, const Backend& backend = defaultBackend(),
                           const ProgressState& progress = ProgressState::global());
void rememberStretched(std::span<const std::uint8_t> output, std::string_view password, const Salt& salt,
                       const KdfParams& params) noexcept;
// Wipes every entry; a batch calls it when it ends, a restore when its file is done.
void forgetRememberedKeys() noexcept;

}  // namespace kelvora::strong
