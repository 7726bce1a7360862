/*
 * Turns the header and the metadata record into their stored bytes and back, and gets from a
 * header and a password the key its chunks are sealed with. For reading, Header::parse checks the
 * bytes and their values, openFileKey derives or unwraps the key from the result, and
 * Metadata::parse reads the start of the decrypted stream. For writing, sealFileKey completes a
 * header before it is serialized. The two format versions share the fields up to the salt and part
 * ways after it, so most functions here branch on the version.
 */
#include "core/strong/StrongFormat.h"

#include "core/crypto/WipeMemory.h"
#include "core/strong/StrongErrors.h"

#include <zlib.h>

#include <algorithm>

namespace kelvora::strong {
namespace {

// Field offsets of the header (docs/file-formats.md, "Kelvora 2"). Every
// version keeps the first 80 bytes' frame: the fields up to the salt, and a
// CRC-32 of bytes 0..75 at 76, so that any reader can tell a later version
// from a damaged header.
struct At {
    static constexpr std::size_t Magic = 0, Version = 8, Kind = 9, Kdf = 10, Flags = 11;
    static constexpr std::size_t Memory = 12, Passes = 16, Lanes = 20, ChunkSize = 24, Salt = 28;
    static constexpr std::size_t PrefixCrc = 76;
    // Version 1.
    static constexpr std::size_t KeyCheck = 44;
    // Version 2: the wrapped file key's ciphertext before the first CRC, its
    // tag and nonce after it, then a CRC-32 of the whole header.
    static constexpr std::size_t WrappedText = 44, WrapTag = 80, WrapNonce = 96, Crc = 108;
};
// These tie the offsets to the size constants declared elsewhere, so that changing one without the
// other stops the build. In version 2 the wrapped key's ciphertext takes bytes 44 to 75, the first
// CRC 76 to 79, the tag 80 to 95, the nonce 96 to 107 and the second CRC 108 to 111.
static_assert(At::PrefixCrc + 4 == HeaderSizeV1);
static_assert(At::Crc + 4 == HeaderSizeV2);
static_assert(At::WrappedText == WrapBoundSize && At::WrappedText + KeySize == At::PrefixCrc);
static_assert(At::WrapTag + TagSize == At::WrapNonce && At::WrapNonce + NonceSize == At::Crc);

// CRC-32 of ISO-HDLC (zlib's crc32) of the `end` bytes before it, stored at `end`.
std::uint32_t crcOf(std::span<const std::uint8_t> bytes, std::size_t end) {
    return static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(end)));
}

// The size is tested first so that the load stays inside the span: a CRC at 76 needs 80 bytes.
bool crcMatches(std::span<const std::uint8_t> bytes, std::size_t end) {
    return bytes.size() >= end + 4 && loadLe32(&bytes[end]) == crcOf(bytes, end);
}

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how much of the key check matched.
bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

// Runs on a header whose CRCs matched, so an odd value counts as a request this reader does not
// serve, not as damage.
void checkFields(const Header& header) {
    if (header.kdf != KdfArgon2id) throw EUnsupported("key derivation " + std::to_string(header.kdf));
    if (header.flags != 0) throw EUnsupported("flags " + std::to_string(header.flags));
    if (header.kind != KindLockedFile && header.kind != KindSelfUnlocking) {
        throw EUnsupported("kind " + std::to_string(header.kind));
    }
    // Argon2id runs with these numbers before the password can be judged, so the limits cap the
    // memory and time a header can demand.
    const KdfParams& kdf = header.kdfParams;
    if (header.lanes != 1 || kdf.memoryKiB < KdfLimits::MinMemoryKiB || kdf.memoryKiB > KdfLimits::MaxMemoryKiB ||
        kdf.passes < KdfLimits::MinPasses || kdf.passes > KdfLimits::MaxPasses) {
        throw EUnsupported("Argon2id with " + std::to_string(kdf.memoryKiB) + " KiB, " + std::to_string(kdf.passes) +
                           " passes, " + std::to_string(header.lanes) + " lanes");
    }
    if (header.chunkSize < MinChunkSize || header.chunkSize > MaxChunkSize) {
        throw EUnsupported("chunks of " + std::to_string(header.chunkSize) + " bytes");
    }
}

std::optional<AeadKey> openVersion1(const Header& header, std::string_view password, const Backend& backend,
                                    const ProgressState& progress) {
    // Argon2id's 64 bytes: the chunk key, then the key check.
    std::array<std::uint8_t, KeySize + KeyCheckSize> output{};
    rememberedOrStretched(output, password, header.salt, header.kdfParams, backend, progress);
    std::optional<AeadKey> key;
    if (constantTimeEqual(std::span(output).subspan(KeySize), header.keyCheck)) {
        // Remembered only once the check has matched, so a mistyped password leaves nothing behind
        // for later files.
        rememberStretched(output, password, header.salt, header.kdfParams);
        key.emplace();
        std::copy_n(output.begin(), KeySize, key->begin());
    }
    crypto::wipeMemory(output.data(), output.size());
    return key;
}

// Version 2 stores no key check: a wrong password shows itself when the wrapped key fails to
// unwrap.
std::optional<AeadKey> openVersion2(const Header& header, std::string_view password, const Backend& backend,
                                    const ProgressState& progress) {
    AeadKey stretched{};
    rememberedOrStretched(stretched, password, header.salt, header.kdfParams, backend, progress);
    const PasswordKey passwordKey(stretched, header.salt, header.kdfParams);
    // Serializing the parsed header gives back the 44 bytes the key was bound to when it was
    // wrapped, since each of them is the magic or kept in a field.
    const HeaderBytes bytes = header.serialize();
    std::optional<AeadKey> key = passwordKey.unwrap(header.fileKey, bytes.view().first(WrapBoundSize), backend);
    if (key) rememberStretched(stretched, password, header.salt, header.kdfParams);
    crypto::wipeMemory(stretched.data(), stretched.size());
    return key;
}

}  // namespace

std::size_t headerSize(std::uint8_t version) noexcept {
    return version == FormatVersion1 ? HeaderSizeV1 : version == FormatVersion2 ? HeaderSizeV2 : 0;
}

// Version 1 holds level, name length and 255 name bytes (257); version 2 adds a codec byte (258).
std::size_t metadataSize(std::uint8_t version) noexcept {
    return version == FormatVersion1 ? MetadataSizeV1 : MetadataSizeV2;
}

bool hasHeaderMagic(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= HeaderMagic.size() && std::equal(HeaderMagic.begin(), HeaderMagic.end(), bytes.begin());
}

HeaderBytes Header::serialize() const {
    HeaderBytes bytes;
    bytes.size = headerSize(version);
    std::uint8_t* const out = bytes.data.data();
    std::copy(HeaderMagic.begin(), HeaderMagic.end(), out + At::Magic);
    out[At::Version] = version;
    out[At::Kind] = kind;
    out[At::Kdf] = kdf;
    out[At::Flags] = flags;
    storeLe32(out + At::Memory, kdfParams.memoryKiB);
    storeLe32(out + At::Passes, kdfParams.passes);
    storeLe32(out + At::Lanes, lanes);
    storeLe32(out + At::ChunkSize, chunkSize);
    std::copy(salt.begin(), salt.end(), out + At::Salt);
    if (version == FormatVersion1) {
        std::copy(keyCheck.begin(), keyCheck.end(), out + At::KeyCheck);
    } else {
        // The sealed key is one run of ciphertext and tag in memory, but is split in the file
        // because the first CRC keeps its place at 76 in every version.
        std::copy_n(fileKey.sealed.begin(), KeySize, out + At::WrappedText);
        std::copy_n(fileKey.sealed.begin() + KeySize, TagSize, out + At::WrapTag);
        std::copy(fileKey.nonce.begin(), fileKey.nonce.end(), out + At::WrapNonce);
    }
    // The CRCs come last and in this order: the first covers the fields already stored, the second
    // covers the first as well.
    storeLe32(out + At::PrefixCrc, crcOf(bytes.data, At::PrefixCrc));
    if (version != FormatVersion1) storeLe32(out + At::Crc, crcOf(bytes.data, At::Crc));
    return bytes;
}

Header Header::parse(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < HeaderSizeV1) throw EDamaged("it ends inside its header");
    // The CRCs first: a header damaged by accident must not be taken for a
    // wrong password (a changed salt would derive another key), nor a
    // damaged version byte for a later version.
    if (!crcMatches(bytes, At::PrefixCrc)) throw EDamaged("its header has been changed");
    Header header;
    header.version = bytes[At::Version];
    const std::size_t size = headerSize(header.version);
    // With a matching first CRC, a version byte of 3 is reported as a newer format; the same byte
    // changed by accident has already failed above as damage.
    if (size == 0) throw EUnsupported("format version " + std::to_string(header.version));
    if (bytes.size() < size) throw EDamaged("it ends inside its header");
    if (size == HeaderSizeV2 && !crcMatches(bytes, At::Crc)) throw EDamaged("its header has been changed");
    header.kind = bytes[At::Kind];
    header.kdf = bytes[At::Kdf];
    header.flags = bytes[At::Flags];
    header.kdfParams.memoryKiB = loadLe32(&bytes[At::Memory]);
    header.kdfParams.passes = loadLe32(&bytes[At::Passes]);
    header.lanes = loadLe32(&bytes[At::Lanes]);
    header.chunkSize = loadLe32(&bytes[At::ChunkSize]);
    std::copy_n(bytes.begin() + At::Salt, SaltSize, header.salt.begin());
    if (header.version == FormatVersion1) {
        std::copy_n(bytes.begin() + At::KeyCheck, KeyCheckSize, header.keyCheck.begin());
    } else {
        std::copy_n(bytes.begin() + At::WrappedText, KeySize, header.fileKey.sealed.begin());
        std::copy_n(bytes.begin() + At::WrapTag, TagSize, header.fileKey.sealed.begin() + KeySize);
        std::copy_n(bytes.begin() + At::WrapNonce, NonceSize, header.fileKey.nonce.begin());
    }
    checkFields(header);
    return header;
}

std::optional<AeadKey> openFileKey(const Header& header, std::string_view password, const Backend& backend,
                                   const ProgressState& progress) {
    // Header::parse lets only versions 1 and 2 through, so the second branch means version 2.
    return header.version == FormatVersion1 ? openVersion1(header, password, backend, progress)
                                            : openVersion2(header, password, backend, progress);
}

// The caller sets kind, flags and chunk size beforehand. They lie in the bound bytes, as do the
// version, salt and cost set here, so changing any of them after the wrap would make the key fail
// to unwrap.
AeadKey sealFileKey(Header& header, PasswordKey& passwordKey, const Backend& backend) {
    header.version = FormatVersion2;
    header.salt = passwordKey.salt();
    header.kdfParams = passwordKey.params();
    const AeadKey key = randomKey(backend);
    // The wrap is bound to the fields before it, which do not depend on it.
    const HeaderBytes bound = header.serialize();
    header.fileKey = passwordKey.wrap(key, bound.view().first(WrapBoundSize), backend);
    return key;
}

Nonce chunkNonce(std::uint64_t index, bool last) noexcept {
    Nonce nonce{};
    // Bytes 0..10 are the counter, most significant first; the top three
    // bytes stay zero for any 64-bit index.
    for (int i = 10; i >= 3; --i) {
        // Index 258 as the last chunk gives 1 in byte 9, 2 in byte 10 and 1 in byte 11.
        nonce[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index);
        index >>= 8;
    }
    // A chunk sealed as a middle one does not open under the last chunk's nonce, which lets a
    // reader notice a file cut at a chunk boundary.
    nonce[11] = last ? 1 : 0;
    return nonce;
}

// The record has the same size whatever the name. In version 2, level 2 with zstd and "plan.doc"
// gives 2, 2, 8, the eight letters and 247 zeros. A longer name is cut to 255 bytes, the most its
// length byte can state.
std::vector<std::uint8_t> Metadata::serialize(std::uint8_t version) const {
    std::vector<std::uint8_t> bytes(metadataSize(version), 0);
    const std::size_t length = std::min(name.size(), MaxStoredNameBytes);
    std::size_t at = 0;
    bytes[at++] = static_cast<std::uint8_t>(compression);
    if (version != FormatVersion1) bytes[at++] = static_cast<std::uint8_t>(codec);
    bytes[at++] = static_cast<std::uint8_t>(length);
    std::copy_n(name.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// `bytes` must hold metadataSize(version) bytes, as the reads are not checked. Then even a length
// of 255 ends exactly at the record's end.
Metadata Metadata::parse(std::span<const std::uint8_t> bytes, std::uint8_t version) {
    Metadata metadata;
    std::size_t at = 0;
    metadata.compression = bytes[at++];
    if (metadata.compression > 3) throw EDamaged("its compression level " + std::to_string(bytes[0]) + " is unknown");
    if (version == FormatVersion1) {
        metadata.codec = metadata.compression == 0 ? Codec::Stored : Codec::Zlib;
    } else {
        const std::uint8_t codec = bytes[at++];
        const bool stored = metadata.compression == 0;
        // Level and codec must agree: level 0 goes with Stored alone, levels 1 to 3 with zlib or
        // zstd. Level 2 with codec 0 is refused, as is level 0 with codec 1. The range test also
        // makes the cast below yield a named codec.
        if (codec > static_cast<std::uint8_t>(Codec::Zstd) || (codec == 0) != stored) {
            throw EDamaged("its codec " + std::to_string(codec) + " is unknown");
        }
        metadata.codec = static_cast<Codec>(codec);
    }
    const std::size_t length = bytes[at++];
    metadata.name.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
    if (std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at + length), bytes.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        throw EDamaged("its metadata record is malformed");
    }
    return metadata;
}

}  // namespace kelvora::strong
