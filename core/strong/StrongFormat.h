#pragma once

// The byte layout of a Kelvora 2 file ("Strong" encryption): an 80-byte
// header, then the plaintext stream (a 257-byte metadata record followed by
// the content, zlib-compressed or not) in ChaCha20-Poly1305 chunks. The
// whole layout, with the reasons, is in docs/file-formats.md.
//
//   Header header = Header::parse(bytes);          // EDamaged, EUnsupported
//   FileKeys keys = deriveKeys(header, password);  // Argon2id, remembered once
//   if (!keys.matches(header)) ...                 // "Password Error!"

#include "core/crypto/LittleEndian.h"
#include "core/crypto/ProgressState.h"
#include "core/strong/Backend.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvora::strong {

inline constexpr std::size_t HeaderSize = 80;
inline constexpr std::array<std::uint8_t, 8> HeaderMagic = {'K', 'e', 'l', 'v', 'o', 'r', 'a', '2'};
inline constexpr std::uint8_t FormatVersion = 1;
inline constexpr std::uint8_t KdfArgon2id = 1;
inline constexpr std::uint8_t KindLockedFile = 'F';
inline constexpr std::uint8_t KindSelfUnlocking = 'E';
inline constexpr std::size_t KeyCheckSize = 32;
inline constexpr std::size_t MetadataSize = 257;
inline constexpr std::size_t MaxStoredNameBytes = 255;
// The Encryption setting that selects this format.
inline constexpr int StrongEncryption = 2;

// A self-unlocking program ends in this 16-byte record after its Kelvora 2
// body: the magic, then the body's size (header and chunks) little-endian.
inline constexpr std::size_t LocatorSize = 16;

using HeaderBytes = std::array<std::uint8_t, HeaderSize>;
using Salt = std::array<std::uint8_t, SaltSize>;
using KeyCheck = std::array<std::uint8_t, KeyCheckSize>;

// Argon2id's cost, stored in every header so that a later Kelvora can raise
// the defaults and still read older files.
struct KdfParams {
    std::uint32_t memoryKiB = 256 * 1024;
    std::uint32_t passes = 3;
};

// What a reader accepts from a header: enough for any setting a later
// version may choose, bounded so that a crafted header cannot ask for
// terabytes or hours.
struct KdfLimits {
    static constexpr std::uint32_t MinMemoryKiB = 8;
    static constexpr std::uint32_t MaxMemoryKiB = 4u * 1024 * 1024;  // 4 GiB
    static constexpr std::uint32_t MinPasses = 1;
    static constexpr std::uint32_t MaxPasses = 64;
};

inline constexpr std::uint32_t DefaultChunkSize = 64 * 1024;
inline constexpr std::uint32_t MinChunkSize = 1024;
inline constexpr std::uint32_t MaxChunkSize = 16 * 1024 * 1024;

struct Header {
    std::uint8_t version = FormatVersion;
    std::uint8_t kind = KindLockedFile;
    std::uint8_t kdf = KdfArgon2id;
    std::uint8_t flags = 0;
    KdfParams kdfParams;
    std::uint32_t lanes = 1;
    std::uint32_t chunkSize = DefaultChunkSize;
    Salt salt{};
    KeyCheck keyCheck{};

    // The 80 bytes, CRC-32 included.
    HeaderBytes serialize() const;
    // Raises EDamaged when the CRC-32 does not match (accidental damage),
    // EUnsupported for a version, key derivation, flag or size this reader
    // does not know. The magic must have been checked by the caller.
    static Header parse(std::span<const std::uint8_t, HeaderSize> bytes);
};

// True when bytes start with the Kelvora 2 magic.
bool hasHeaderMagic(std::span<const std::uint8_t> bytes) noexcept;

// The Argon2id output of one file: 64 bytes, the first 32 the chunk key, the
// last 32 the key check the header stores. Wiped when it goes.
struct FileKeys {
    AeadKey payload{};
    KeyCheck check{};

    FileKeys() = default;
    FileKeys(const FileKeys& other) = default;
    FileKeys& operator=(const FileKeys& other) = default;
    ~FileKeys();

    // Constant-time comparison with the header's key check.
    bool matches(const Header& header) const noexcept;
};

// Runs Argon2id with the header's salt and parameters (runArgon2id: Cancel
// in `progress` ends it at once, EAESExitError; a cost beyond this machine's
// memory is refused, EKdfTooCostly).
FileKeys deriveKeys(const Header& header, std::string_view password, const Backend& backend = defaultBackend(),
                    const crypto::ProgressState& progress = crypto::ProgressState::global());

// The key derivation costs about a second, and an unlock asks for it twice:
// the check before the batch and the worker that restores. The check leaves
// its result for the one file it checked, and the worker uses it. Holds at
// most one entry (header bytes, password, keys), wiped when replaced or
// forgotten.
//
// deriveKeys through the remembered entry: a hit is used and kept (the same
// check may run again), a miss derives and, for a right password, remembers.
FileKeys rememberedOrDerivedKeys(const HeaderBytes& bytes, const Header& header, std::string_view password,
                                 const Backend& backend = defaultBackend(),
                                 const crypto::ProgressState& progress = crypto::ProgressState::global());
// Wipes the entry; a restore calls it once its file is done.
void forgetRememberedKeys() noexcept;

// The 12-byte nonce of chunk `index`: an 11-byte big-endian counter, then 1
// for the last chunk and 0 for every other.
Nonce chunkNonce(std::uint64_t index, bool last) noexcept;

// The metadata record at the start of the plaintext stream: the compression
// level and the stored file name, zero-padded to 257 bytes.
struct Metadata {
    int compression = 0;
    std::string name;  // at most 255 bytes

    std::array<std::uint8_t, MetadataSize> serialize() const;
    // Raises EDamaged for a level outside 0..3 or non-zero padding.
    static Metadata parse(std::span<const std::uint8_t, MetadataSize> bytes);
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
