#include "core/io/Errors.h"
#include "core/strong/Backend.h"

#include <gcrypt.h>

#include <memory>
#include <string>

namespace kelvora::strong {
namespace {

std::string reason(gcry_error_t error) {
    return std::string(gcry_strsource(error)) + ": " + gcry_strerror(error);
}

struct CipherCloser {
    void operator()(gcry_cipher_hd_t handle) const noexcept { gcry_cipher_close(handle); }
};
using Cipher = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, CipherCloser>;

// A ChaCha20-Poly1305 context (libgcrypt's POLY1305 mode over CHACHA20 is
// RFC 8439's construction) with key, nonce and associated data set.
Cipher startAead(const AeadKey& key, const Nonce& nonce, std::span<const std::uint8_t> ad) {
    gcry_cipher_hd_t raw = nullptr;
    gcry_error_t error = gcry_cipher_open(&raw, GCRY_CIPHER_CHACHA20, GCRY_CIPHER_MODE_POLY1305, 0);
    if (error) throw Exception("ChaCha20-Poly1305 is not available: " + reason(error));
    Cipher cipher(raw);
    if ((error = gcry_cipher_setkey(raw, key.data(), key.size())) ||
        (error = gcry_cipher_setiv(raw, nonce.data(), nonce.size())) ||
        (error = gcry_cipher_authenticate(raw, ad.data(), ad.size())) || (error = gcry_cipher_final(raw))) {
        throw Exception("ChaCha20-Poly1305 failed: " + reason(error));
    }
    return cipher;
}

class GcryptBackend final : public Backend {
public:
    GcryptBackend() {
        // The library must be told its version check ran before any use.
        // Its secure memory would cap the Argon2 buffer, so none is used: the
        // derived key lives in ordinary memory and is wiped by the caller.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            if (!gcry_check_version(GCRYPT_VERSION)) throw Exception("libgcrypt is older than its headers");
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    }

    const char* name() const noexcept override { return "libgcrypt"; }

    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        // Tag length, passes, memory in KiB, lanes: libgcrypt's order.
        const unsigned long parameters[4] = {static_cast<unsigned long>(out.size()), passes, memoryKiB, 1};
        gcry_kdf_hd_t handle = nullptr;
        gcry_error_t error = gcry_kdf_open(&handle, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, parameters, 4, password.data(),
                                           password.size(), salt.data(), salt.size(), nullptr, 0, nullptr, 0);
        if (!error) error = gcry_kdf_compute(handle, nullptr);
        if (!error) error = gcry_kdf_final(handle, out.size(), out.data());
        if (handle) gcry_kdf_close(handle);
        if (error) throw Exception("The key derivation (Argon2id) failed: " + reason(error));
    }

    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        Cipher cipher = startAead(key, nonce, ad);
        // libgcrypt works in place when given no separate input.
        const bool inPlace = plain.data() == box.data();
        gcry_error_t error = gcry_cipher_encrypt(cipher.get(), box.data(), plain.size(),
                                                 inPlace ? nullptr : plain.data(), inPlace ? 0 : plain.size());
        if (!error) error = gcry_cipher_gettag(cipher.get(), box.data() + plain.size(), TagSize);
        if (error) throw Exception("ChaCha20-Poly1305 failed: " + reason(error));
    }

    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const AeadKey& key, const Nonce& nonce,
              std::span<const std::uint8_t> ad) const override {
        if (box.size() < TagSize) return false;
        const std::size_t length = box.size() - TagSize;
        Cipher cipher = startAead(key, nonce, ad);
        // Decrypted into `plain` before the tag is checked; on a wrong tag
        // the bytes are wiped so that nothing unauthenticated is handed on.
        const bool inPlace = plain.data() == box.data();
        if (gcry_cipher_decrypt(cipher.get(), plain.data(), length, inPlace ? nullptr : box.data(),
                                inPlace ? 0 : length) == 0 &&
            gcry_cipher_checktag(cipher.get(), box.data() + length, TagSize) == 0) {
            return true;
        }
        std::fill_n(plain.data(), length, std::uint8_t{0});
        return false;
    }

    void randomBytes(std::span<std::uint8_t> out) const override {
        gcry_randomize(out.data(), out.size(), GCRY_STRONG_RANDOM);
    }
};

}  // namespace

const Backend& gcryptBackend() {
    static const GcryptBackend backend;
    return backend;
}

}  // namespace kelvora::strong
