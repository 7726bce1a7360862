#include "core/io/Errors.h"
#include "core/strong/Backend.h"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#if defined(KELVORA_SODIUM_MINIMAL_INIT)
// sodium_init() also sets up Curve25519 and Salsa20, which drags ~110 KiB of
// code into a static program that never uses them. The statically linked
// stub calls only the set-up steps of the primitives it uses; these are
// libsodium's own internal entry points (private/implementations.h, stable
// since 1.0.12), run once under the thread-safe static below.
extern "C" {
int _sodium_runtime_get_cpu_features(void);
int _crypto_pwhash_argon2_pick_best_implementation(void);
int _crypto_generichash_blake2b_pick_best_implementation(void);
int _crypto_onetimeauth_poly1305_pick_best_implementation(void);
int _crypto_stream_chacha20_pick_best_implementation(void);

// libsodium calls this on a misuse of its API (a message beyond its limit),
// which Kelvora's chunk sizes never reach. Defined here, it keeps the linker
// from taking sodium_init's object, and with it those unused primitives.
void sodium_misuse(void) {
    std::abort();
}
}
#endif

namespace kelvora::strong {
namespace {

void initialiseSodium() {
#if defined(KELVORA_SODIUM_MINIMAL_INIT)
    _sodium_runtime_get_cpu_features();
    _crypto_pwhash_argon2_pick_best_implementation();
    _crypto_generichash_blake2b_pick_best_implementation();
    _crypto_onetimeauth_poly1305_pick_best_implementation();
    _crypto_stream_chacha20_pick_best_implementation();
#else
    // Picks the fastest code paths for this processor and opens the random
    // source; safe to call more than once.
    if (sodium_init() < 0) throw Exception("libsodium could not be initialised");
#endif
}

class SodiumBackend final : public Backend {
public:
    SodiumBackend() { initialiseSodium(); }

    const char* name() const noexcept override { return "libsodium"; }

    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        // libsodium's Argon2id always runs one lane, which is what the format stores.
        const int result = crypto_pwhash_argon2id(
            out.data(), out.size(), reinterpret_cast<const char*>(password.data()), password.size(), salt.data(),
            passes, static_cast<std::size_t>(memoryKiB) * 1024, crypto_pwhash_argon2id_ALG_ARGON2ID13);
        if (result != 0) {
            throw Exception("The key derivation (Argon2id, " + std::to_string(memoryKiB / 1024) +
                            " MiB) failed: not enough memory.");
        }
    }

    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        unsigned long long length = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(box.data(), &length, plain.data(), plain.size(), ad.data(), ad.size(),
                                                  nullptr, nonce.data(), key.data());
    }

    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        if (box.size() < TagSize) return false;
        unsigned long long length = 0;
        return crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, box.data(), box.size(),
                                                         ad.data(), ad.size(), nonce.data(), key.data()) == 0;
    }

    void randomBytes(std::span<std::uint8_t> out) const override {
        // The kernel's generator, as randombytes_buf would use it, without
        // pulling libsodium's random layer into the stub.
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::getrandom(out.data() + done, out.size() - done, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw Exception("The system's random source failed.");
            done += static_cast<std::size_t>(got);
        }
    }
};

}  // namespace

const Backend& sodiumBackend() {
    static const SodiumBackend backend;
    return backend;
}

}  // namespace kelvora::strong
