#include "core/strong/Backend.h"

namespace kelvora::strong {
namespace {

#if !defined(KELVORA_STRONG_SODIUM) && !defined(KELVORA_STRONG_GCRYPT)
// Each library where it is the faster: libsodium's Argon2id (about 1.6
// times libgcrypt's on x86-64, which has no vectorised Argon2) and
// libgcrypt's ChaCha20-Poly1305 (about twice libsodium's, as it runs the
// cipher and Poly1305 in one vectorised pass). Both give the bytes RFC 9106
// and RFC 8439 define; a test checks that they agree.
class CombinedBackend final : public Backend {
public:
    const char* name() const noexcept override { return "libsodium and libgcrypt"; }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        sodium_.argon2id(out, password, salt, memoryKiB, passes);
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        gcrypt_.seal(box, plain, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        return gcrypt_.open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override { sodium_.randomBytes(out); }

private:
    const Backend& sodium_ = sodiumBackend();
    const Backend& gcrypt_ = gcryptBackend();
};
#endif

}  // namespace

// Chosen when the program is built: libsodium alone for the Linux
// self-unlocking program (KELVORA_STRONG_SODIUM), which must stay small and
// static; libgcrypt alone for the Windows one (KELVORA_STRONG_GCRYPT), as
// Debian has no libsodium for mingw-w64; both libraries everywhere else.
const Backend& defaultBackend() {
#if defined(KELVORA_STRONG_SODIUM)
    return sodiumBackend();
#elif defined(KELVORA_STRONG_GCRYPT)
    return gcryptBackend();
#else
    static const CombinedBackend backend;
    return backend;
#endif
}

}  // namespace kelvora::strong
