#pragma once

// The strong key box: the whole box sealed with ChaCha20-Poly1305 under a
// key of its own for every save, that key wrapped under the password key
// (Argon2id), as a Kelvora 2 file wraps its file key (core/strong/KeyWrap.h).
// The layout is in docs/file-formats.md ("Strong key box").
//
//   StrongHeader header = StrongHeader::parse(bytes);          // damaged, newer version
//   PasswordKey key = derivePasswordKeyFor(header, password);  // the one slow step
//   std::optional<Notes> notes = openStrongKeyBox(bytes, key); // nullopt: wrong password
//   ...
//   std::vector<uint8_t> next = sealStrongKeyBox(notes, key);  // fresh save key and nonce
//
// Nothing of a box is parsed before all of it has been decrypted and its tag
// checked, so a damaged or changed box is refused whole.

#include "core/strong/Backend.h"
#include "core/strong/KeyWrap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora::keybox {

// A classic key box starts with its password record, byte 0x01 then "0":
// the magic can never be taken for one.
inline constexpr std::array<std::uint8_t, 8> StrongKeyBoxMagic = {'K', 'v', 'K', 'e', 'y', 'B', 'o', 'x'};
inline constexpr std::uint8_t StrongKeyBoxVersion = 1;
inline constexpr std::uint8_t StrongKdfArgon2id = 1;
inline constexpr std::size_t StrongHeaderSize = 100;
// The header fields (magic to salt) the wrapped save key is bound to.
inline constexpr std::size_t StrongWrapBoundSize = 36;
// The smallest box: a header and an empty note list with its tag.
inline constexpr std::size_t StrongMinSize = StrongHeaderSize + 4 + strong::TagSize;

// A note as a strong box stores it: the name and the text as bytes.
struct Note {
    std::string name;
    std::string text;

    bool operator==(const Note&) const = default;
};
using Notes = std::vector<Note>;

// Zeroes the names and texts before they go.
void wipeNotes(Notes& notes) noexcept;

// True when bytes start with the strong key box magic.
bool hasStrongKeyBoxMagic(std::span<const std::uint8_t> bytes) noexcept;

struct StrongHeader {
    strong::KdfParams params;
    strong::Salt salt{};
    strong::WrappedKeyRecord saveKey{};

    // The 100 header bytes, CRC included.
    std::array<std::uint8_t, StrongHeaderSize> serialize() const;
    // `box` is the whole file. Raises EKeyBoxDamagedError for a box cut
    // short or a header whose CRC does not match, EKeyBoxUnsupportedError for
    // an intact header of a later version, another key derivation or costs
    // beyond the reader's limits. The magic must have been checked.
    static StrongHeader parse(std::span<const std::uint8_t> box);
};

// The note list as the box's plaintext: a count, then each note's name and
// text, each after its length byte.
std::vector<std::uint8_t> serializeNotes(const Notes& notes);
// Raises EKeyBoxDamagedError for anything but exactly such a list.
Notes parseNotes(std::span<const std::uint8_t> plain);

// Argon2id of the password under the header's salt and costs.
strong::PasswordKey derivePasswordKeyFor(const StrongHeader& header, std::string_view password,
                                         const strong::Backend& backend = strong::defaultBackend());
// A new password key: a fresh salt, the given costs (Kelvora 2's defaults
// unless a test asks for less).
strong::PasswordKey newPasswordKey(std::string_view password, const strong::KdfParams& params = {},
                                   const strong::Backend& backend = strong::defaultBackend());

// A whole box of `notes`: a random save key wrapped under `key` with a
// random nonce, the notes sealed under the save key.
std::vector<std::uint8_t> sealStrongKeyBox(const Notes& notes, const strong::PasswordKey& key,
                                           const strong::Backend& backend = strong::defaultBackend());

// The notes of the box, or nullopt when `key` does not open its save key
// (a wrong password). Parses the header itself (its errors as parse()), and
// raises EKeyBoxDamagedError when the sealed notes fail their tag or do not
// parse, with the right key.
std::optional<Notes> openStrongKeyBox(std::span<const std::uint8_t> box, const strong::PasswordKey& key,
                                      const strong::Backend& backend = strong::defaultBackend());

}  // namespace kelvora::keybox
