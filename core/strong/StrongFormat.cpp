#include "core/strong/StrongFormat.h"

#include "core/crypto/StreamCipher.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/StrongErrors.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>

namespace kelvora::strong {
namespace {

// Field offsets of the header (docs/file-formats.md, "Kelvora 2").
struct At {
    static constexpr std::size_t Magic = 0, Version = 8, Kind = 9, Kdf = 10, Flags = 11;
    static constexpr std::size_t Memory = 12, Passes = 16, Lanes = 20, ChunkSize = 24;
    static constexpr std::size_t Salt = 28, KeyCheck = 44, Crc = 76;
};
static_assert(At::Crc + 4 == HeaderSize);

std::uint32_t headerCrc(std::span<const std::uint8_t, HeaderSize> bytes) {
    // CRC-32 of ISO-HDLC (zlib's crc32) over everything before the field.
    return static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(At::Crc)));
}

bool constantTimeEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

struct RememberedKeys {
    std::mutex mutex;
    bool held = false;
    HeaderBytes header{};
    std::string password;
    FileKeys keys;

    void wipe() noexcept {
        crypto::secureWipe(password.data(), password.size());
        password.clear();
        crypto::secureWipe(keys.payload.data(), keys.payload.size());
        held = false;
    }
    bool holds(const HeaderBytes& bytes, std::string_view typed) const noexcept {
        return held && header == bytes &&
               constantTimeEqual(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                                 std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()));
    }
};

RememberedKeys& remembered() {
    static RememberedKeys entry;
    return entry;
}

}  // namespace

bool hasHeaderMagic(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= HeaderMagic.size() && std::equal(HeaderMagic.begin(), HeaderMagic.end(), bytes.begin());
}

HeaderBytes Header::serialize() const {
    HeaderBytes bytes{};
    std::copy(HeaderMagic.begin(), HeaderMagic.end(), bytes.begin() + At::Magic);
    bytes[At::Version] = version;
    bytes[At::Kind] = kind;
    bytes[At::Kdf] = kdf;
    bytes[At::Flags] = flags;
    storeLe32(&bytes[At::Memory], kdfParams.memoryKiB);
    storeLe32(&bytes[At::Passes], kdfParams.passes);
    storeLe32(&bytes[At::Lanes], lanes);
    storeLe32(&bytes[At::ChunkSize], chunkSize);
    std::copy(salt.begin(), salt.end(), bytes.begin() + At::Salt);
    std::copy(keyCheck.begin(), keyCheck.end(), bytes.begin() + At::KeyCheck);
    storeLe32(&bytes[At::Crc], headerCrc(bytes));
    return bytes;
}

Header Header::parse(std::span<const std::uint8_t, HeaderSize> bytes) {
    // The CRC first: a header damaged by accident must not be taken for a
    // wrong password (a changed salt would derive another key).
    if (loadLe32(&bytes[At::Crc]) != headerCrc(bytes)) throw EDamaged("its header has been changed");
    Header header;
    header.version = bytes[At::Version];
    header.kind = bytes[At::Kind];
    header.kdf = bytes[At::Kdf];
    header.flags = bytes[At::Flags];
    header.kdfParams.memoryKiB = loadLe32(&bytes[At::Memory]);
    header.kdfParams.passes = loadLe32(&bytes[At::Passes]);
    header.lanes = loadLe32(&bytes[At::Lanes]);
    header.chunkSize = loadLe32(&bytes[At::ChunkSize]);
    std::copy_n(bytes.begin() + At::Salt, SaltSize, header.salt.begin());
    std::copy_n(bytes.begin() + At::KeyCheck, KeyCheckSize, header.keyCheck.begin());

    if (header.version != FormatVersion) throw EUnsupported("format version " + std::to_string(header.version));
    if (header.kdf != KdfArgon2id) throw EUnsupported("key derivation " + std::to_string(header.kdf));
    if (header.flags != 0) throw EUnsupported("flags " + std::to_string(header.flags));
    if (header.kind != KindLockedFile && header.kind != KindSelfUnlocking) {
        throw EUnsupported("kind " + std::to_string(header.kind));
    }
    const KdfParams& kdf = header.kdfParams;
    if (header.lanes != 1 || kdf.memoryKiB < KdfLimits::MinMemoryKiB || kdf.memoryKiB > KdfLimits::MaxMemoryKiB ||
        kdf.passes < KdfLimits::MinPasses || kdf.passes > KdfLimits::MaxPasses) {
        throw EUnsupported("Argon2id with " + std::to_string(kdf.memoryKiB) + " KiB, " + std::to_string(kdf.passes) +
                           " passes, " + std::to_string(header.lanes) + " lanes");
    }
    if (header.chunkSize < MinChunkSize || header.chunkSize > MaxChunkSize) {
        throw EUnsupported("chunks of " + std::to_string(header.chunkSize) + " bytes");
    }
    return header;
}

FileKeys::~FileKeys() {
    crypto::secureWipe(payload.data(), payload.size());
    crypto::secureWipe(check.data(), check.size());
}

bool FileKeys::matches(const Header& header) const noexcept {
    return constantTimeEqual(check, header.keyCheck);
}

FileKeys deriveKeys(const Header& header, std::string_view password, const Backend& backend,
                    const crypto::ProgressState& progress) {
    std::array<std::uint8_t, KeySize + KeyCheckSize> output{};
    runArgon2id(backend, output, std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                header.salt, {header.kdfParams.memoryKiB, header.kdfParams.passes}, progress);
    FileKeys keys;
    std::copy_n(output.begin(), KeySize, keys.payload.begin());
    std::copy_n(output.begin() + KeySize, KeyCheckSize, keys.check.begin());
    crypto::secureWipe(output.data(), output.size());
    return keys;
}

FileKeys rememberedOrDerivedKeys(const HeaderBytes& bytes, const Header& header, std::string_view password,
                                 const Backend& backend, const crypto::ProgressState& progress) {
    {
        RememberedKeys& entry = remembered();
        std::lock_guard lock(entry.mutex);
        if (entry.holds(bytes, password)) return entry.keys;
    }
    FileKeys keys = deriveKeys(header, password, backend, progress);
    if (keys.matches(header)) {
        RememberedKeys& entry = remembered();
        std::lock_guard lock(entry.mutex);
        entry.wipe();
        entry.header = bytes;
        entry.password.assign(password);
        entry.keys = keys;
        entry.held = true;
    }
    return keys;
}

void forgetRememberedKeys() noexcept {
    RememberedKeys& entry = remembered();
    std::lock_guard lock(entry.mutex);
    entry.wipe();
}

Nonce chunkNonce(std::uint64_t index, bool last) noexcept {
    Nonce nonce{};
    // Bytes 0..10 are the counter, most significant first; the top three
    // bytes stay zero for any 64-bit index.
    for (int i = 10; i >= 3; --i) {
        nonce[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index);
        index >>= 8;
    }
    nonce[11] = last ? 1 : 0;
    return nonce;
}

std::array<std::uint8_t, MetadataSize> Metadata::serialize() const {
    std::array<std::uint8_t, MetadataSize> bytes{};
    const std::size_t length = std::min(name.size(), MaxStoredNameBytes);
    bytes[0] = static_cast<std::uint8_t>(compression);
    bytes[1] = static_cast<std::uint8_t>(length);
    std::copy_n(name.begin(), length, bytes.begin() + 2);
    return bytes;
}

Metadata Metadata::parse(std::span<const std::uint8_t, MetadataSize> bytes) {
    Metadata metadata;
    metadata.compression = bytes[0];
    if (metadata.compression > 3) throw EDamaged("its compression level " + std::to_string(bytes[0]) + " is unknown");
    const std::size_t length = bytes[1];
    metadata.name.assign(reinterpret_cast<const char*>(bytes.data() + 2), length);
    if (std::any_of(bytes.begin() + 2 + static_cast<std::ptrdiff_t>(length), bytes.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        throw EDamaged("its metadata record is malformed");
    }
    return metadata;
}

}  // namespace kelvora::strong
