#pragma once

// The byte layout of a Kelvora 2 file ("Strong" encryption): a header, then
// the plaintext stream (a metadata record followed by the content,
// compressed or not) in ChaCha20-Poly1305 chunks. The whole layout, with the
// reasons, is in docs/file-formats.md.
//
// Version 2, written now: a 112-byte header whose random file key is wrapped
// under the password key (KeyWrap.h), so that the files of one batch share
// one key derivation; the content is zstd-compressed. Version 1, still read:
// an 80-byte header whose Argon2id output is the chunk key itself, zlib.
//
//   Header header = Header::parse(bytes);             // EDamaged, EUnsupported
//   std::optional<AeadKey> key = openFileKey(header, password);   // nullopt: "Password Error!"

#include "core/crypto/LittleEndian.h"
#include "core/strong/Backend.h"
#include "core/strong/KeyWrap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::strong {

inline constexpr std::array<std::uint8_t, 8> HeaderMagic = {'K', 'e', 'l', 'v', 'o', 'r', 'a', '2'};
inline constexpr std::uint8_t FormatVersion1 = 1;
inline constexpr std::uint8_t FormatVersion2 = 2;
// The version this Kelvora writes.
inline constexpr std::uint8_t FormatVersion = FormatVersion2;
inline constexpr std::size_t HeaderSizeV1 = 80;
inline constexpr std::size_t HeaderSizeV2 = 112;
inline constexpr std::size_t MinHeaderSize = HeaderSizeV1;
inline constexpr std::size_t MaxHeaderSize = HeaderSizeV2;
// In version 2, the header fields (magic to salt) the wrapped key is bound to.
inline constexpr std::size_t WrapBoundSize = 44;
inline constexpr std::uint8_t KdfArgon2id = 1;
inline constexpr std::uint8_t KindLockedFile = 'F';
inline constexpr std::uint8_t KindSelfUnlocking = 'E';
inline constexpr std::size_t KeyCheckSize = 32;
inline constexpr std::size_t MetadataSizeV1 = 257;
inline constexpr std::size_t MetadataSizeV2 = 258;
inline constexpr std::size_t MaxStoredNameBytes = 255;
// The Encryption setting that selects this format.
inline constexpr int StrongEncryption = 2;

// A self-unlocking program ends in this 16-byte record after its Kelvora 2
// body: the magic, then the body's size (header and chunks) little-endian.
inline constexpr std::size_t LocatorSize = 16;

using KeyCheck = std::array<std::uint8_t, KeyCheckSize>;

// The header's length for a version, 0 for a version this reader does not know.
std::size_t headerSize(std::uint8_t version) noexcept;
std::size_t metadataSize(std::uint8_t version) noexcept;

inline constexpr std::uint32_t DefaultChunkSize = 64 * 1024;
inline constexpr std::uint32_t MinChunkSize = 1024;
inline constexpr std::uint32_t MaxChunkSize = 16 * 1024 * 1024;

// A header as stored: its bytes and how many of them it has.
struct HeaderBytes {
    std::array<std::uint8_t, MaxHeaderSize> data{};
    std::size_t size = 0;

    std::span<const std::uint8_t> view() const noexcept { return {data.data(), size}; }
    bool operator==(const HeaderBytes&) const = default;
};

struct Header {
    std::uint8_t version = FormatVersion;
    std::uint8_t kind = KindLockedFile;
    std::uint8_t kdf = KdfArgon2id;
    std::uint8_t flags = 0;
    KdfParams kdfParams;
    std::uint32_t lanes = 1;
    std::uint32_t chunkSize = DefaultChunkSize;
    Salt salt{};
    KeyCheck keyCheck{};         // version 1
    WrappedKeyRecord fileKey{};  // version 2

    // The header's bytes, CRC-32 included, laid out for its version.
    HeaderBytes serialize() const;
    // `bytes` are the body's first bytes, at least the whole header (a
    // longer span is fine). Raises EDamaged when the body ends inside the
    // header or its CRC-32 does not match (accidental damage), EUnsupported
    // for a version, key derivation, flag or size this reader does not know.
    // The magic must have been checked by the caller.
    static Header parse(std::span<const std::uint8_t> bytes);
};

// True when bytes start with the Kelvora 2 magic.
bool hasHeaderMagic(std::span<const std::uint8_t> bytes) noexcept;

// The key the chunks of the file of `header` are sealed with, or nullopt for
// a wrong password. Version 2 unwraps the header's file key under the
// password key; version 1 compares Argon2id's second half with the key
// check. Either way a password key remembered from an earlier file of the
// same salt and cost saves the derivation, and one that opened this header
// is remembered (forgetRememberedKeys() wipes them).
// Cancel in `progress` ends a derivation at once (EAESExitError).
std::optional<AeadKey> openFileKey(const Header& header, std::string_view password,
                                   const Backend& backend = defaultBackend(),
                                   const ProgressState& progress = ProgressState::global());

// Fills in a version 2 header's file key: a random key, wrapped under
// `passwordKey` (whose salt and cost the header takes). Returns the key.
AeadKey sealFileKey(Header& header, PasswordKey& passwordKey, const Backend& backend = defaultBackend());

// The 12-byte nonce of chunk `index`: an 11-byte big-endian counter, then 1
// for the last chunk and 0 for every other.
Nonce chunkNonce(std::uint64_t index, bool last) noexcept;

// How the content after the metadata record is stored.
enum class Codec : std::uint8_t { Stored = 0, Zlib = 1, Zstd = 2 };

// The metadata record at the start of the plaintext stream: the compression
// level, its codec (version 2; version 1 is always zlib) and the stored file
// name, zero-padded.
struct Metadata {
    int compression = 0;
    Codec codec = Codec::Stored;
    std::string name;  // at most 255 bytes

    // MetadataSizeV1 or MetadataSizeV2 bytes.
    std::vector<std::uint8_t> serialize(std::uint8_t version = FormatVersion) const;
    // Raises EDamaged for a level outside 0..3, a codec that does not fit
    // it, or non-zero padding.
    static Metadata parse(std::span<const std::uint8_t> bytes, std::uint8_t version);
};

// Little-endian helpers of the layout.
inline void storeLe32(std::uint8_t* out, std::uint32_t value) noexcept {
    crypto::storeLe(out, value);
}
inline std::uint32_t loadLe32(const std::uint8_t* in) noexcept {
    return crypto::loadLe<std::uint32_t>(in);
}
inline void storeLe64(std::uint8_t* out, std::uint64_t value) noexcept {
    crypto::storeLe(out, value);
}
inline std::uint64_t loadLe64(const std::uint8_t* in) noexcept {
    return crypto::loadLe<std::uint64_t>(in);
}

}  // namespace kelvora::strong
