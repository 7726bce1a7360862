/*
 * Builds and reads the strong key box: a 100-byte header followed by the sealed list of notes. Two
 * keys are involved: the password key, derived with the header's salt and costs, wraps a random
 * save key, and the save key seals the notes. Sealing and opening mirror each other and must pass
 * the same header bytes to the wrap and to the seal, or nothing opens again. A password key that
 * does not fit gives an empty result, while damage and unsupported settings are thrown.
 */
#include "keybox/StrongKeyBox.h"

#include "core/crypto/LittleEndian.h"
#include "core/crypto/WipeMemory.h"
#include "keybox/KeyBoxErrors.h"

#include <zlib.h>

#include <algorithm>

namespace kelvora::keybox {
namespace {

// Field offsets of the header (docs/file-formats.md, "Strong key box").
struct At {
    static constexpr std::size_t Magic = 0, Version = 8, Kdf = 9, Flags = 10, Lanes = 11;
    static constexpr std::size_t Memory = 12, Passes = 16, Salt = 20, WrapNonce = 36, WrappedKey = 48, Crc = 96;
};
// These tie the offsets to the sizes of the crypto types, so changing one without the other stops
// the build instead of shifting fields in the file. The bound part ends with the salt, before the
// wrap nonce.
static_assert(At::Salt + strong::SaltSize == StrongWrapBoundSize);
static_assert(At::WrapNonce + strong::NonceSize == At::WrappedKey);
static_assert(At::WrappedKey + strong::WrappedKeySize == At::Crc && At::Crc + 4 == StrongHeaderSize);

// Every save has a key of its own, so the notes' nonce never meets that key
// twice: it is fixed.
constexpr strong::Nonce NotesNonce{};

// The count of notes is bounded by what a 64 MiB file holds (each takes at
// least 3 bytes), so a damaged count cannot ask for more.
constexpr std::size_t CountSize = 4;

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

EKeyBoxDamagedError damaged(const std::string& detail) {
    return EKeyBoxDamagedError("The key box file is damaged (" + detail +
                               "): nothing was read from it, and it is left as it is.");
}

void wipe(std::vector<std::uint8_t>& bytes) noexcept {
    crypto::wipeMemory(bytes.data(), bytes.size());
}

}  // namespace

// The characters are overwritten before clear(), which would release the strings with their
// contents still in memory.
void wipeNotes(Notes& notes) noexcept {
    for (Note& note : notes) {
        crypto::wipeMemory(note.name.data(), note.name.size());
        crypto::wipeMemory(note.text.data(), note.text.size());
    }
    notes.clear();
}

bool hasStrongKeyBoxMagic(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= StrongKeyBoxMagic.size() &&
           std::equal(StrongKeyBoxMagic.begin(), StrongKeyBoxMagic.end(), bytes.begin());
}

std::array<std::uint8_t, StrongHeaderSize> StrongHeader::serialize() const {
    std::array<std::uint8_t, StrongHeaderSize> bytes{};
    std::uint8_t* const out = bytes.data();
    std::copy(StrongKeyBoxMagic.begin(), StrongKeyBoxMagic.end(), out + At::Magic);
    out[At::Version] = StrongKeyBoxVersion;
    out[At::Kdf] = StrongKdfArgon2id;
    out[At::Flags] = 0;
    out[At::Lanes] = 1;
    crypto::storeLe(out + At::Memory, params.memoryKiB);
    crypto::storeLe(out + At::Passes, params.passes);
    std::copy(salt.begin(), salt.end(), out + At::Salt);
    std::copy(saveKey.nonce.begin(), saveKey.nonce.end(), out + At::WrapNonce);
    std::copy(saveKey.sealed.begin(), saveKey.sealed.end(), out + At::WrappedKey);
    // Written last because it covers the 96 bytes before it; a field set after this line would
    // make parse reject the header.
    crypto::storeLe(out + At::Crc, crcOf(std::span(bytes).first(At::Crc)));
    return bytes;
}

StrongHeader StrongHeader::parse(std::span<const std::uint8_t> box) {
    // Every fixed offset below relies on this check, and so does the size subtraction in
    // openStrongKeyBox.
    if (box.size() < StrongMinSize) throw damaged("it ends early");
    // The CRC first: accidental damage to the salt or the costs must not be
    // taken for a wrong password, nor a damaged version for a later one.
    if (crypto::loadLe<std::uint32_t>(&box[At::Crc]) != crcOf(box.first(At::Crc))) {
        throw damaged("its header has been changed");
    }
    if (box[At::Version] != StrongKeyBoxVersion) {
        throw EKeyBoxUnsupportedError("version " + std::to_string(box[At::Version]));
    }
    if (box[At::Kdf] != StrongKdfArgon2id) {
        throw EKeyBoxUnsupportedError("key derivation " + std::to_string(box[At::Kdf]));
    }
    if (box[At::Flags] != 0) throw EKeyBoxUnsupportedError("flags " + std::to_string(box[At::Flags]));
    StrongHeader header;
    header.params.memoryKiB = crypto::loadLe<std::uint32_t>(&box[At::Memory]);
    header.params.passes = crypto::loadLe<std::uint32_t>(&box[At::Passes]);
    const strong::KdfParams& kdf = header.params;
    // The costs are held to their limits here, before a caller can pass them on to the derivation,
    // so a header cannot demand unlimited memory or time.
    if (box[At::Lanes] != 1 || kdf.memoryKiB < strong::KdfLimits::MinMemoryKiB ||
        kdf.memoryKiB > strong::KdfLimits::MaxMemoryKiB || kdf.passes < strong::KdfLimits::MinPasses ||
        kdf.passes > strong::KdfLimits::MaxPasses) {
        throw EKeyBoxUnsupportedError("Argon2id with " + std::to_string(kdf.memoryKiB) + " KiB, " +
                                      std::to_string(kdf.passes) + " passes, " + std::to_string(box[At::Lanes]) +
                                      " lanes");
    }
    std::copy_n(&box[At::Salt], strong::SaltSize, header.salt.begin());
    std::copy_n(&box[At::WrapNonce], strong::NonceSize, header.saveKey.nonce.begin());
    std::copy_n(&box[At::WrappedKey], strong::WrappedKeySize, header.saveKey.sealed.begin());
    return header;
}

// Works in two passes: the first checks every note and adds up the exact size, the second fills
// the buffer without growing it. One note "ab" with the text "hello" takes 4 + 2 + 2 + 5 = 13
// bytes: the count, then each field behind its own length byte.
std::vector<std::uint8_t> serializeNotes(const Notes& notes) {
    std::size_t size = CountSize;
    for (const Note& note : notes) {
        if (note.name.empty() || note.name.size() > 255 || note.text.size() > 255) {
            throw EKeyBoxError("A note of a strong key box has a name of 1 to 255 bytes and a text of at most 255.");
        }
        size += 2 + note.name.size() + note.text.size();
    }
    std::vector<std::uint8_t> plain(size);
    crypto::storeLe(plain.data(), static_cast<std::uint32_t>(notes.size()));
    std::size_t at = CountSize;
    for (const Note& note : notes) {
        for (const std::string* field : {&note.name, &note.text}) {
            plain[at++] = static_cast<std::uint8_t>(field->size());
            std::copy(field->begin(), field->end(), plain.begin() + static_cast<std::ptrdiff_t>(at));
            at += field->size();
        }
    }
    return plain;
}

Notes parseNotes(std::span<const std::uint8_t> plain) {
    if (plain.size() < CountSize) throw damaged("its note list is cut short");
    const std::uint32_t count = crypto::loadLe<std::uint32_t>(plain.data());
    // A note needs two length bytes and at least one name byte, hence 3. For 13 bytes the bound is
    // (13 - 4) / 3 = 3, so a count of 4 is refused before reserve() allocates for it. Dividing
    // avoids the overflow that multiplying the count could bring.
    if (count > (plain.size() - CountSize) / 3) throw damaged("its note count does not fit the box");
    Notes notes;
    notes.reserve(count);
    std::size_t at = CountSize;
    const auto field = [&](bool name) {
        if (at >= plain.size()) throw damaged("its note list is cut short");
        const std::size_t length = plain[at++];
        if (name && length == 0) throw damaged("a note has an empty name");
        // The position is at most plain.size() here, so the subtraction cannot wrap, as adding the
        // length to the position first might.
        if (length > plain.size() - at) throw damaged("its note list is cut short");
        std::string text(reinterpret_cast<const char*>(plain.data() + at), length);
        at += length;
        return text;
    };
    try {
        for (std::uint32_t i = 0; i < count; ++i) {
            Note note;
            note.name = field(true);
            // An empty text is allowed; just the name must have a byte.
            note.text = field(false);
            notes.push_back(std::move(note));
        }
        // The list must use up the plaintext exactly, so a count that is too low is reported
        // rather than dropping notes unnoticed.
        if (at != plain.size()) throw damaged("bytes follow its last note");
    } catch (...) {
        wipeNotes(notes);
        throw;
    }
    return notes;
}

strong::PasswordKey derivePasswordKeyFor(const StrongHeader& header, std::string_view password,
                                         const strong::Backend& backend) {
    return strong::derivePasswordKey(password, header.salt, header.params, backend);
}

// Each call takes a fresh salt, so the key does not open a box sealed earlier, even under the same
// password; derivePasswordKeyFor serves that case.
strong::PasswordKey newPasswordKey(std::string_view password, const strong::KdfParams& params,
                                   const strong::Backend& backend) {
    return strong::derivePasswordKey(password, strong::freshSalt(backend), params, backend);
}

std::vector<std::uint8_t> sealStrongKeyBox(const Notes& notes, const strong::PasswordKey& key,
                                           const strong::Backend& backend) {
    StrongHeader header;
    header.params = key.params();
    header.salt = key.salt();
    // The header is serialized twice. This first round has no wrapped key yet, but its leading
    // StrongWrapBoundSize bytes are already final, and the wrap takes just those.
    std::array<std::uint8_t, StrongHeaderSize> bytes = header.serialize();
    strong::AeadKey saveKey = strong::randomKey(backend);
    header.saveKey = key.wrapWithRandomNonce(saveKey, std::span(bytes).first(StrongWrapBoundSize), backend);
    // The second round adds the nonce, the wrapped key and the matching CRC. It must come before
    // the seal, which covers the whole header.
    bytes = header.serialize();

    std::vector<std::uint8_t> plain = serializeNotes(notes);
    std::vector<std::uint8_t> box(StrongHeaderSize + plain.size() + strong::TagSize);
    std::copy(bytes.begin(), bytes.end(), box.begin());
    backend.seal(std::span(box).subspan(StrongHeaderSize), plain, saveKey, NotesNonce, bytes);
    wipe(plain);
    crypto::wipeMemory(saveKey.data(), saveKey.size());
    return box;
}

std::optional<Notes> openStrongKeyBox(std::span<const std::uint8_t> box, const strong::PasswordKey& key,
                                      const strong::Backend& backend) {
    const StrongHeader header = StrongHeader::parse(box);
    const std::span<const std::uint8_t> headerBytes = box.first(StrongHeaderSize);
    std::optional<strong::AeadKey> saveKey =
        key.unwrap(header.saveKey, headerBytes.first(StrongWrapBoundSize), backend);
    // The header has passed its CRC by now, so callers take this result for a wrong password.
    if (!saveKey) return std::nullopt;
    std::vector<std::uint8_t> plain(box.size() - StrongHeaderSize - strong::TagSize);
    const bool opened = backend.open(plain, box.subspan(StrongHeaderSize), *saveKey, NotesNonce, headerBytes);
    crypto::wipeMemory(saveKey->data(), saveKey->size());
    // The save key did unwrap, so the password was right and the failure is reported as damage.
    if (!opened) throw damaged("its notes do not match their seal");
    try {
        Notes notes = parseNotes(plain);
        wipe(plain);
        return notes;
    } catch (...) {
        wipe(plain);
        throw;
    }
}

}  // namespace kelvora::keybox
