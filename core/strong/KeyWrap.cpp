/*
 * Turns a password into key bytes by Argon2id, seals and opens other keys under the result, and
 * keeps a small process-wide table of recent stretched outputs. Each stretch goes through
 * stretchPassword, whether it ends in a PasswordKey or in the caller's buffer. The table is filled
 * only by rememberStretched: a miss in rememberedOrStretched derives the bytes but does not store
 * them. One mutex guards the table, and it is not held during a derivation.
 */
#include "core/strong/KeyWrap.h"

#include "core/crypto/LittleEndian.h"
#include "core/crypto/WipeMemory.h"
#include "core/strong/KeyDerivation.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace kelvora::strong {
namespace {

// Gathers the differences of all byte pairs before deciding, so the time taken does not tell where
// the first mismatch lies. Only a difference in length ends it early.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The longest output anyone stretches a password into (Kelvora 2 version 1:
// chunk key and key check).
constexpr std::size_t MaxStretched = 64;

// The other fields count only while `held` is true; wipe() leaves the old salt, cost, length and
// lastUse in place.
struct Stretched {
    bool held = false;
    Salt salt{};
    KdfParams params;
    std::size_t length = 0;
    std::string password;
    std::array<std::uint8_t, MaxStretched> output{};
    std::uint64_t lastUse = 0;

    void wipe() noexcept {
        // Must come before clear(), after which size() is 0 and nothing would be overwritten.
        crypto::wipeMemory(password.data(), password.size());
        password.clear();
        crypto::wipeMemory(output.data(), output.size());
        held = false;
    }
    // The length is part of the match because Argon2id mixes it into its result: a 32-byte output
    // is not the first half of a 64-byte one.
    bool answers(std::string_view typed, const Salt& s, const KdfParams& p, std::size_t n) const noexcept {
        return held && length == n && salt == s && params == p && constantTimeEqual(bytesOf(password), bytesOf(typed));
    }
};

// A few entries: an unlock batch may mix files of several lock batches.
struct RememberedStretches {
    std::mutex mutex;
    std::array<Stretched, 4> entries;
    std::uint64_t uses = 0;

    ~RememberedStretches() {
        for (Stretched& entry : entries)
            entry.wipe();
    }
};

RememberedStretches& remembered() {
    static RememberedStretches table;
    return table;
}

}  // namespace

void stretchPassword(std::span<std::uint8_t> out, std::string_view password, const Salt& salt, const KdfParams& params,
                     const Backend& backend, const ProgressState& progress) {
    // The braces fill KdfCost by position, memory first; both are 32-bit numbers, so a swap would
    // still compile.
    runArgon2id(backend, out, bytesOf(password), salt, {params.memoryKiB, params.passes}, progress);
}

WrappedKey wrapKey(const AeadKey& key, const AeadKey& wrappingKey, const Nonce& nonce,
                   std::span<const std::uint8_t> bound, const Backend& backend) {
    WrappedKey sealed{};
    backend.seal(sealed, key, wrappingKey, nonce, bound);
    return sealed;
}

std::optional<AeadKey> unwrapKey(const WrappedKeyRecord& record, const AeadKey& wrappingKey,
                                 std::span<const std::uint8_t> bound, const Backend& backend) {
    AeadKey key{};
    if (!backend.open(key, record.sealed, wrappingKey, record.nonce, bound)) {
        // Whatever the failed opening left in the buffer is wiped before the stack space is given
        // up.
        crypto::wipeMemory(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

PasswordKey::PasswordKey(const AeadKey& key, const Salt& salt, const KdfParams& params) noexcept
    : key_(key), salt_(salt), params_(params) {}

// An atomic cannot be copied, so its value is read out. The copy carries on from that count;
// starting at 0 would repeat counts already used under the same key.
PasswordKey::PasswordKey(const PasswordKey& other) noexcept
    : key_(other.key_), salt_(other.salt_), params_(other.params_), wrapped_(other.wrapped_.load()) {}

PasswordKey::~PasswordKey() {
    crypto::wipeMemory(key_.data(), key_.size());
}

WrappedKeyRecord PasswordKey::wrap(const AeadKey& key, std::span<const std::uint8_t> bound, const Backend& backend) {
    WrappedKeyRecord record;
    // The count alone never repeats under this key; the random part keeps
    // two copies of one PasswordKey (a program that copied it) apart too.
    crypto::storeLe(record.nonce.data(), wrapped_.fetch_add(1));
    // The count fills bytes 0 to 7, leaving 4 of the 12 for chance: the third wrap stores 2, so
    // its nonce starts 02 00 00 00 00 00 00 00.
    backend.randomBytes(std::span(record.nonce).subspan(8));
    record.sealed = wrapKey(key, key_, record.nonce, bound, backend);
    return record;
}

WrappedKeyRecord PasswordKey::wrapWithRandomNonce(const AeadKey& key, std::span<const std::uint8_t> bound,
                                                  const Backend& backend) const {
    WrappedKeyRecord record;
    backend.randomBytes(record.nonce);
    record.sealed = wrapKey(key, key_, record.nonce, bound, backend);
    return record;
}

std::optional<AeadKey> PasswordKey::unwrap(const WrappedKeyRecord& record, std::span<const std::uint8_t> bound,
                                           const Backend& backend) const {
    return unwrapKey(record, key_, bound, backend);
}

PasswordKey derivePasswordKey(std::string_view password, const Salt& salt, const KdfParams& params,
                              const Backend& backend, const ProgressState& progress) {
    AeadKey key{};
    stretchPassword(key, password, salt, params, backend, progress);
    PasswordKey derived(key, salt, params);
    // `derived` holds its own copy, so this one must not stay behind on the stack.
    crypto::wipeMemory(key.data(), key.size());
    return derived;
}

Salt freshSalt(const Backend& backend) {
    Salt salt{};
    backend.randomBytes(salt);
    return salt;
}

AeadKey randomKey(const Backend& backend) {
    AeadKey key{};
    backend.randomBytes(key);
    return key;
}

bool rememberedOrStretched(std::span<std::uint8_t> out, std::string_view password, const Salt& salt,
                           const KdfParams& params, const Backend& backend, const ProgressState& progress) {
    {
        // The lock ends with this block, before the slow derivation, so other threads can use the
        // table meanwhile. Two threads that miss on the same password both derive it.
        RememberedStretches& table = remembered();
        const std::lock_guard lock(table.mutex);
        for (Stretched& entry : table.entries) {
            if (!entry.answers(password, salt, params, out.size())) continue;
            std::copy_n(entry.output.begin(), out.size(), out.begin());
            entry.lastUse = ++table.uses;
            return true;
        }
    }
    stretchPassword(out, password, salt, params, backend, progress);
    return false;
}

void rememberStretched(std::span<const std::uint8_t> output, std::string_view password, const Salt& salt,
                       const KdfParams& params) noexcept {
    if (output.size() > MaxStretched) return;
    RememberedStretches& table = remembered();
    const std::lock_guard lock(table.mutex);
    Stretched* slot = &table.entries.front();
    for (Stretched& entry : table.entries) {
        if (entry.answers(password, salt, params, output.size())) return;
        // Prefers a free entry, else the least recently used. With all held and lastUse 5, 3, 8,
        // 4, the slot moves from the first to the second and stays there. Once the slot is free,
        // only a later free entry replaces it, so an empty table fills from the back.
        if (!entry.held || (slot->held && entry.lastUse < slot->lastUse)) slot = &entry;
    }
    // Waits until the loop has found no duplicate. It also clears `held`, so if the assignment
    // below throws, the entry is simply free.
    slot->wipe();
    try {
        slot->password.assign(password);
    } catch (...) {
        // No memory for the copy: the next file derives again, which is slow but right.
        return;
    }
    slot->salt = salt;
    slot->params = params;
    slot->length = output.size();
    std::copy(output.begin(), output.end(), slot->output.begin());
    slot->lastUse = ++table.uses;
    // Set last, once every field belongs to the new entry.
    slot->held = true;
}

void forgetRememberedKeys() noexcept {
    RememberedStretches& table = remembered();
    const std::lock_guard lock(table.mutex);
    for (Stretched& entry : table.entries)
        entry.wipe();
}

}  // namespace kelvora::strong
