#include "tests/strong/IndependentStrong.h"

#include <sodium.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace kelvora::testing {
namespace {

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::string le32Bytes(std::uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

const unsigned char* u8(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Nonce: 11-byte big-endian chunk counter, then the last-chunk flag.
std::string nonceOf(std::uint64_t index, bool last) {
    std::string nonce(12, '\0');
    for (int i = 10; i >= 0 && index; --i, index >>= 8)
        nonce[static_cast<std::size_t>(i)] = static_cast<char>(index & 0xFF);
    nonce[11] = last ? 1 : 0;
    return nonce;
}

std::string argon2id64(const std::string& password, const std::string& salt, std::uint32_t memoryKiB,
                       std::uint32_t passes) {
    std::string out(64, '\0');
    if (crypto_pwhash_argon2id(reinterpret_cast<unsigned char*>(out.data()), out.size(), password.data(),
                               password.size(), u8(salt), passes, std::size_t{memoryKiB} * 1024,
                               crypto_pwhash_argon2id_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("argon2id");
    }
    return out;
}

std::string inflateAll(const std::string& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib");
    std::string out;
    std::vector<unsigned char> buffer(65536);
    z.next_in = const_cast<Bytef*>(u8(stream));
    z.avail_in = static_cast<uInt>(stream.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("zlib");
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

std::string deflateAll(const std::string& data, int level) {
    const int zlevel = level == 1 ? 1 : level == 2 ? 6 : 9;
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, u8(data), static_cast<uLong>(data.size()), zlevel) !=
        Z_OK) {
        throw std::runtime_error("zlib");
    }
    out.resize(size);
    return out;
}

}  // namespace

IndependentContent independentOpen(const std::string& body, const std::string& password) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    if (body.size() < 80 || body.compare(0, 8, "Kelvora2") != 0) throw std::runtime_error("magic");
    const std::string header = body.substr(0, 80);
    if (crc32(0, u8(header), 76) != le32(header, 76)) throw std::runtime_error("crc");
    if (header[8] != 1 || header[10] != 1 || header[11] != 0 || le32(header, 20) != 1) {
        throw std::runtime_error("version");
    }
    const std::uint32_t memoryKiB = le32(header, 12);
    const std::uint32_t passes = le32(header, 16);
    const std::uint32_t chunkSize = le32(header, 24);
    const std::string derived = argon2id64(password, header.substr(28, 16), memoryKiB, passes);
    if (sodium_memcmp(derived.data() + 32, header.data() + 44, 32) != 0) throw std::runtime_error("password");
    const std::string key = derived.substr(0, 32);

    std::string plain;
    const std::size_t boxSize = std::size_t{chunkSize} + 16;
    std::size_t at = 80;
    for (std::uint64_t index = 0; at < body.size(); ++index) {
        const std::size_t length = std::min(boxSize, body.size() - at);
        const bool last = at + length == body.size();
        if (length <= 16) throw std::runtime_error("cut");
        std::string chunk(length - 16, '\0');
        unsigned long long chunkLength = 0;
        const std::string nonce = nonceOf(index, last);
        const std::string ad = index == 0 ? header : std::string();
        if (crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(chunk.data()), &chunkLength,
                                                      nullptr, u8(body) + at, length, u8(ad), ad.size(), u8(nonce),
                                                      u8(key)) != 0) {
            throw std::runtime_error("chunk " + std::to_string(index));
        }
        plain += chunk;
        at += length;
    }
    if (plain.size() < 257) throw std::runtime_error("cut");
    IndependentContent result;
    result.compression = static_cast<std::uint8_t>(plain[0]);
    result.name = plain.substr(2, static_cast<std::uint8_t>(plain[1]));
    const std::string stored = plain.substr(257);
    result.content = result.compression == 0 ? stored : inflateAll(stored);
    return result;
}

std::string independentSeal(const std::string& content, const std::string& name, int compression,
                            const std::string& password, std::uint32_t memoryKiB, std::uint32_t passes,
                            std::uint32_t chunkSize, char kind) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    const std::string salt = "sixteen byte sal";
    const std::string derived = argon2id64(password, salt, memoryKiB, passes);
    std::string header = "Kelvora2";
    header += '\x01';
    header += kind;
    header += '\x01';
    header += '\x00';
    header += le32Bytes(memoryKiB) + le32Bytes(passes) + le32Bytes(1) + le32Bytes(chunkSize);
    header += salt + derived.substr(32, 32);
    header += le32Bytes(static_cast<std::uint32_t>(crc32(0, u8(header), 76)));

    std::string metadata(257, '\0');
    metadata[0] = static_cast<char>(compression);
    metadata[1] = static_cast<char>(name.size());
    metadata.replace(2, name.size(), name);
    const std::string plain = metadata + (compression == 0 ? content : deflateAll(content, compression));

    std::string body = header;
    const std::string key = derived.substr(0, 32);
    for (std::size_t at = 0, index = 0; at < plain.size(); at += chunkSize, ++index) {
        const std::string chunk = plain.substr(at, chunkSize);
        const bool last = at + chunk.size() == plain.size();
        const std::string nonce = nonceOf(index, last);
        const std::string ad = index == 0 ? header : std::string();
        std::string box(chunk.size() + 16, '\0');
        unsigned long long boxLength = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(box.data()), &boxLength, u8(chunk),
                                                  chunk.size(), u8(ad), ad.size(), nullptr, u8(nonce), u8(key));
        body += box;
    }
    return body;
}

}  // namespace kelvora::testing
