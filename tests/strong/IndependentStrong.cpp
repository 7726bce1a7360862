/*
 * Opens and seals bodies of the "Kelvora2" format directly on libsodium, zlib and zstd.
 * independentOpen checks the header, gets the content key from the password, decrypts the chunks
 * in order, then splits off the metadata record and expands the rest; independentSeal takes the
 * same steps the other way round. In version 1 the content key is part of the Argon2id output,
 * while in version 2 that output unwraps a separate file key. Both functions rely on the same
 * offsets, nonce rule and associated data, so a change to one needs its match in the other.
 */
#include "tests/strong/IndependentStrong.h"

#include <sodium.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <vector>

namespace kelvora::testing {
namespace {

// Each byte goes through uint8_t because a signed char of 0x80 would otherwise widen to 0xFFFFFF80
// and spoil the higher bits. Bytes 00 04 00 00 give 1024. The caller must make sure that four
// bytes exist at the offset.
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
    // Fills from byte 10 downwards and stops when the index is used up: index 258 puts 2 into byte
    // 10 and 1 into byte 9.
    for (int i = 10; i >= 0 && index; --i, index >>= 8)
        nonce[static_cast<std::size_t>(i)] = static_cast<char>(index & 0xFF);
    nonce[11] = last ? 1 : 0;
    return nonce;
}

std::string argon2id(std::size_t length, const std::string& password, const std::string& salt, std::uint32_t memoryKiB,
                     std::uint32_t passes) {
    std::string out(length, '\0');
    // libsodium takes the memory in bytes, so 65536 KiB becomes 67108864. The salt's length is not
    // passed, so it must have 16 bytes. The output length enters the Argon2 hash: a 32-byte result
    // is not the first half of a 64-byte one.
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
        // A stream that is cut short ends in Z_BUF_ERROR once no progress is possible, so it
        // throws below instead of looping.
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("zlib");
        }
        // avail_out is the room left over: with 65000 of 65536 left, 536 bytes are taken.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// One whole frame. Its header may leave out the content's size (RFC 8878
// section 3.1.1.1.2), as a frame of a folder's archive or a pipe does: then
// it is expanded as a stream.
std::string zstdExpand(const std::string& frame) {
    // The frame must fill the string exactly, so bytes after it are refused. An error code fails
    // the comparison as well.
    if (ZSTD_findFrameCompressedSize(frame.data(), frame.size()) != frame.size()) throw std::runtime_error("zstd");
    ZSTD_DCtx* const context = ZSTD_createDCtx();
    if (context == nullptr) throw std::runtime_error("zstd");
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    std::string out;
    std::string piece(ZSTD_DStreamOutSize(), '\0');
    // Starts above zero to enter the loop; zstd returns 0 once the frame is fully decoded and
    // flushed.
    std::size_t left = 1;
    while (left != 0) {
        ZSTD_outBuffer buffer{piece.data(), piece.size(), 0};
        left = ZSTD_decompressStream(context, &buffer, &in);
        // Stops on an error, or when the input is used up and nothing more comes out. left is not
        // zero in either case, so the context is freed first and the throw follows.
        if (ZSTD_isError(left) || (buffer.pos == 0 && in.pos == in.size && left != 0)) break;
        out.append(piece.data(), buffer.pos);
    }
    ZSTD_freeDCtx(context);
    if (left != 0) throw std::runtime_error("zstd");
    return out;
}

std::string zstdSqueeze(const std::string& data, int level) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(),
                                           level == 1   ? 1
                                           : level == 2 ? 3
                                                        : 9);
    if (ZSTD_isError(size)) throw std::runtime_error("zstd");
    out.resize(size);
    return out;
}

std::string chacha(const std::string& text, const std::string& key, const std::string& nonce, const std::string& ad) {
    // The box is the text plus the 16-byte Poly1305 tag. Key and nonce are passed without lengths
    // and must have 32 and 12 bytes.
    std::string box(text.size() + 16, '\0');
    unsigned long long boxLength = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(box.data()), &boxLength, u8(text),
                                              text.size(), u8(ad), ad.size(), nullptr, u8(nonce), u8(key));
    return box;
}

// The text, or nullopt-like empty flag through `ok`.
std::string unchacha(const std::string& box, const std::string& key, const std::string& nonce, const std::string& ad,
                     bool& ok) {
    // A box below 16 bytes would make this size wrap around, so callers rule it out: the wrapped
    // key has 48 bytes, and the chunk loop refuses 16 or fewer. The text counts only when ok is
    // true.
    std::string text(box.size() - 16, '\0');
    unsigned long long length = 0;
    ok = crypto_aead_chacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(text.data()), &length, nullptr,
                                                   u8(box), box.size(), u8(ad), ad.size(), u8(nonce), u8(key)) == 0;
    return text;
}

std::string deflateAll(const std::string& data, int level) {
    // Levels 1 and 2 become zlib's 1 and 6, any other 9; zstdSqueeze maps the same levels to 1, 3
    // and 9.
    const int zlevel = level == 1 ? 1 : level == 2 ? 6 : 9;
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, u8(data), static_cast<uLong>(data.size()), zlevel) !=
        Z_OK) {
        throw std::runtime_error("zlib");
    }
    // compress2 has replaced the upper bound in size with the real length.
    out.resize(size);
    return out;
}

}  // namespace

IndependentContent independentOpen(const std::string& body, const std::string& password) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    // The size test comes first, since the checksum below reads up to byte 79.
    if (body.size() < 80 || body.compare(0, 8, "Kelvora2") != 0) throw std::runtime_error("magic");
    if (crc32(0, u8(body), 76) != le32(body, 76)) throw std::runtime_error("crc");
    const int version = body[8];
    // Version 2 adds 32 bytes to the 80: a 16-byte tag, a 12-byte nonce and a second checksum. An
    // unknown version gets 0 and is refused.
    const std::size_t headerSize = version == 1 ? 80 : version == 2 ? 112 : 0;
    if (headerSize == 0 || body.size() < headerSize) throw std::runtime_error("version");
    const std::string header = body.substr(0, headerSize);
    if (version == 2 && crc32(0, u8(header), 108) != le32(header, 108)) throw std::runtime_error("crc");
    if (header[10] != 1 || header[11] != 0 || le32(header, 20) != 1) throw std::runtime_error("version");
    const std::uint32_t memoryKiB = le32(header, 12);
    const std::uint32_t passes = le32(header, 16);
    const std::uint32_t chunkSize = le32(header, 24);
    const std::string salt = header.substr(28, 16);
    std::string key;
    if (version == 1) {
        // The first 32 bytes are the content key; the other 32 are compared with the copy in the
        // header, so a wrong password is noticed before any chunk is decrypted.
        const std::string derived = argon2id(64, password, salt, memoryKiB, passes);
        if (sodium_memcmp(derived.data() + 32, header.data() + 44, 32) != 0) throw std::runtime_error("password");
        key = derived.substr(0, 32);
    } else {
        const std::string passwordKey = argon2id(32, password, salt, memoryKiB, passes);
        bool ok = false;
        // The wrapped key lies in two pieces, 32 bytes at 44 and its tag at 80, because the first
        // checksum sits between them at 76. The 44 header bytes before it are associated data, so
        // altered parameters also end as "password".
        key = unchacha(header.substr(44, 32) + header.substr(80, 16), passwordKey, header.substr(96, 12),
                       header.substr(0, 44), ok);
        if (!ok) throw std::runtime_error("password");
    }

    std::string plain;
    const std::size_t boxSize = std::size_t{chunkSize} + 16;
    std::size_t at = headerSize;
    for (std::uint64_t index = 0; at < body.size(); ++index) {
        const std::size_t length = std::min(boxSize, body.size() - at);
        // The flag follows from the position alone. If whole chunks are cut off the end, an
        // earlier chunk becomes the last one, its nonce changes and its tag no longer fits.
        const bool last = at + length == body.size();
        // A chunk must hold at least one byte besides its tag. This also ends the loop for a chunk
        // size of 0, where each box would be 16 bytes.
        if (length <= 16) throw std::runtime_error("cut");
        bool ok = false;
        // Only the first chunk is tied to the header, which covers all header bytes, including
        // byte 9 that no check above looks at.
        plain += unchacha(body.substr(at, length), key, nonceOf(index, last), index == 0 ? header : std::string(), ok);
        if (!ok) throw std::runtime_error("chunk " + std::to_string(index));
        at += length;
    }
    // One byte each for compression and name length plus 255 for the name make 257; version 2 has
    // a codec byte more. A body without chunks fails the size test below.
    const std::size_t recordSize = version == 1 ? 257 : 258;
    if (plain.size() < recordSize) throw std::runtime_error("cut");
    IndependentContent result;
    result.version = version;
    result.compression = static_cast<std::uint8_t>(plain[0]);
    std::size_t field = 1;
    result.codec = version == 1 ? (result.compression == 0 ? 0 : 1) : static_cast<std::uint8_t>(plain[field++]);
    // field stands on the length byte, so the name starts at 2 in version 1 and at 3 in version 2.
    // "report.doc" in version 2 has length 10 and fills bytes 3 to 12.
    result.name = plain.substr(field + 1, static_cast<std::uint8_t>(plain[field]));
    const std::string stored = plain.substr(recordSize);
    switch (result.codec) {
        case 0:
            result.content = stored;
            break;
        case 1:
            result.content = inflateAll(stored);
            break;
        case 2:
            result.content = zstdExpand(stored);
            break;
        default:
            throw std::runtime_error("codec");
    }
    return result;
}

std::string independentSeal(const std::string& content, const std::string& name, int compression,
                            const std::string& password, const IndependentParams& params) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    std::string header = "Kelvora2";
    header += static_cast<char>(params.version);
    header += params.kind;
    header += '\x01';
    // Added as a char: as a string literal, the zero byte would end the text and nothing would be
    // appended.
    header += '\x00';
    header += le32Bytes(params.memoryKiB) + le32Bytes(params.passes) + le32Bytes(1) + le32Bytes(params.chunkSize);
    // The salt starts at 28 and must have 16 bytes, or every later offset that independentOpen
    // reads would shift.
    header += params.salt;
    std::string key;
    if (params.version == 1) {
        const std::string derived = argon2id(64, password, params.salt, params.memoryKiB, params.passes);
        header += derived.substr(32, 32);
        header += le32Bytes(static_cast<std::uint32_t>(crc32(0, u8(header), 76)));
        key = derived.substr(0, 32);
    } else {
        const std::string passwordKey = argon2id(32, password, params.salt, params.memoryKiB, params.passes);
        // The header is 44 bytes long here, just the part that independentOpen passes as
        // associated data, so the key must be wrapped before anything else is appended.
        const std::string wrapped = chacha(params.fileKey, passwordKey, params.wrapNonce, header);
        header += wrapped.substr(0, 32);
        header += le32Bytes(static_cast<std::uint32_t>(crc32(0, u8(header), 76)));
        header += wrapped.substr(32, 16) + params.wrapNonce;
        // Covers the first 108 bytes, the earlier checksum among them, so it has to be computed
        // last.
        header += le32Bytes(static_cast<std::uint32_t>(crc32(0, u8(header), 108)));
        key = params.fileKey;
    }

    std::string metadata(params.version == 1 ? 257 : 258, '\0');
    std::size_t field = 0;
    metadata[field++] = static_cast<char>(compression);
    // Without compression the codec is 0 whatever params.codec says, and version 1 knows only zlib
    // besides that.
    const int codec = compression == 0 ? 0 : params.version == 1 ? 1 : params.codec;
    if (params.version != 1) metadata[field++] = static_cast<char>(codec);
    metadata[field++] = static_cast<char>(name.size());
    // Overwrites zeros in place, so the record keeps its size for names of up to 255 bytes and the
    // unused tail stays zero.
    metadata.replace(field, name.size(), name);
    const std::string stored = codec == 0   ? content
                               : codec == 1 ? deflateAll(content, compression)
                                            : zstdSqueeze(content, compression);
    const std::string plain = metadata + stored;

    std::string body = header;
    // The record makes plain non-empty, so there is at least one chunk. An exact multiple gets no
    // empty chunk at the end: 600 bytes at a chunk size of 200 give three, the third flagged last.
    // The chunk size must not be 0, or at would not advance.
    for (std::size_t at = 0, index = 0; at < plain.size(); at += params.chunkSize, ++index) {
        const std::string chunk = plain.substr(at, params.chunkSize);
        const bool last = at + chunk.size() == plain.size();
        body += chacha(chunk, key, nonceOf(index, last), index == 0 ? header : std::string());
    }
    return body;
}

}  // namespace kelvora::testing
