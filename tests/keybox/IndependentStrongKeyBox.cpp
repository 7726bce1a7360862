/*
 * Seals a list of notes under a password and opens it again. Argon2id turns the password and a
 * random salt into a key; that key seals a random 32-byte save key, and the save key seals the
 * notes. writeBox builds the header field by field, while readBox walks the same offsets and
 * returns nullopt at the first check that fails. A failing sodium_init or key derivation throws
 * instead, since it says nothing about the box.
 */
#include "tests/keybox/IndependentStrongKeyBox.h"

#include <sodium.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace kelvora::testing::independent {
namespace {

constexpr char Magic[] = "KvKeyBox";
// 8 magic bytes, 4 fixed bytes, two 4-byte costs, 16 of salt, 12 of nonce, 48 of wrapped save key
// and 4 of CRC add up to 100.
constexpr std::size_t HeaderSize = 100;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLe32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Argon2id v1.3, one lane, 32 bytes.
std::string passwordKey(const std::string& password, const std::uint8_t* salt, std::uint32_t memoryKiB,
                        std::uint32_t passes) {
    std::string key(32, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), key.size(), password.data(), password.size(), salt,
                      passes, static_cast<std::size_t>(memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("crypto_pwhash failed");
    }
    return key;
}

}  // namespace

std::uint32_t crc32Of(std::span<const std::uint8_t> data) {
    return static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

std::optional<Box> readBox(const std::vector<std::uint8_t>& file, const std::string& password) {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    // At least the 4-byte note count and a 16-byte tag follow the header, so 120 bytes is the
    // minimum. The fixed offsets below, and the reading of the count from plain, rely on this
    // check.
    if (file.size() < HeaderSize + 4 + 16 || std::memcmp(file.data(), Magic, 8) != 0) return std::nullopt;
    const std::uint8_t* h = file.data();
    // The CRC finds a damaged header before the slow key derivation runs with the costs stored in
    // it.
    if (le32(h + 96) != crc32Of(std::span(file).first(96))) return std::nullopt;
    if (h[8] != 1 || h[9] != 1 || h[10] != 0 || h[11] != 1) return std::nullopt;
    Box box;
    box.memoryKiB = le32(h + 12);
    box.passes = le32(h + 16);
    const std::string key = passwordKey(password, h + 20, box.memoryKiB, box.passes);

    unsigned char saveKey[32];
    unsigned long long saveKeyLength = 0;
    // The 48 bytes are the 32-byte save key and its tag. The first 36 header bytes are
    // authenticated with them, so a changed cost or salt fails here just as a wrong password does.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(saveKey, &saveKeyLength, nullptr, h + 48, 48, h, 36, h + 36,
                                                  bytes(key)) != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> plain(file.size() - HeaderSize - 16);
    unsigned long long plainLength = 0;
    // A constant nonce is enough because writeBox draws a new save key for each box, so one key
    // seals one message.
    const unsigned char zeroNonce[12] = {};
    if (crypto_aead_chacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, h + HeaderSize,
                                                  file.size() - HeaderSize, h, HeaderSize, zeroNonce, saveKey) != 0) {
        return std::nullopt;
    }
    std::size_t at = 4;
    const std::uint32_t count = le32(plain.data());
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string fields[2];
        for (std::string& field : fields) {
            // The position is checked before the length byte is read, and again before that many
            // bytes are taken, so a false count or length ends in nullopt.
            if (at >= plain.size()) return std::nullopt;
            const std::size_t length = plain[at++];
            if (at + length > plain.size()) return std::nullopt;
            field.assign(reinterpret_cast<const char*>(plain.data() + at), length);
            at += length;
        }
        if (fields[0].empty()) return std::nullopt;
        box.notes.emplace_back(fields[0], fields[1]);
    }
    // Bytes left over after the last note make the box invalid.
    if (at != plain.size()) return std::nullopt;
    return box;
}

std::string writeBox(const NoteList& notes, const std::string& password, std::uint32_t memoryKiB,
                     std::uint32_t passes) {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    std::string header(Magic, 8);
    header += std::string{'\x01', '\x01', '\x00', '\x01'};
    putLe32(header, memoryKiB);
    putLe32(header, passes);
    unsigned char salt[16], nonce[12], saveKey[32];
    randombytes_buf(salt, sizeof salt);
    randombytes_buf(nonce, sizeof nonce);
    randombytes_buf(saveKey, sizeof saveKey);
    header.append(reinterpret_cast<const char*>(salt), sizeof salt);
    const std::string key = passwordKey(password, salt, memoryKiB, passes);

    std::string wrapped(48, '\0');
    // At this point header holds exactly the 36 bytes that readBox authenticates. The nonce, the
    // wrapped key and the CRC are appended afterwards.
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(wrapped.data()), nullptr, saveKey, 32,
                                              bytes(header), 36, nullptr, nonce, bytes(key));
    header.append(reinterpret_cast<const char*>(nonce), sizeof nonce);
    header += wrapped;
    putLe32(header, crc32Of(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())));

    std::string plain;
    putLe32(plain, static_cast<std::uint32_t>(notes.size()));
    for (const auto& [name, text] : notes) {
        // A single length byte limits a name or text to 255 bytes, and readBox refuses an empty
        // name.
        plain.push_back(static_cast<char>(name.size()));
        plain += name;
        plain.push_back(static_cast<char>(text.size()));
        plain += text;
    }
    std::string sealed(plain.size() + 16, '\0');
    const unsigned char zeroNonce[12] = {};
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), nullptr, bytes(plain),
                                              plain.size(), bytes(header), header.size(), nullptr, zeroNonce, saveKey);
    return header + sealed;
}

}  // namespace kelvora::testing::independent
