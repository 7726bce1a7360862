#pragma once

// The 325-byte record at the very end of every locked file (kind "F") and
// every self-unlocking program (kind "E"). The byte layout is in
// docs/file-formats.md; numbers are little-endian, texts are short texts (a
// length byte, then a fixed capacity of bytes; bytes past the length are
// padding, written as zeros and never read).
//
//   LockedFileTrailer t = readTrailer(stream);      // last 325 bytes
//   if (!t.isLockedFile()) ...                      // format message
//   if (!t.passwordMatches(password)) ...           // "Password Error!"
//
//   auto bytes = trailer.serialize();               // for writing

#include "core/io/Stream.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvora::locked {

inline constexpr std::size_t TrailerSize = 325;
inline constexpr std::string_view LockedMagic = "Kelvora:1.1";
inline constexpr std::string_view KindLockedFile = "F";
inline constexpr std::string_view KindSelfUnlocking = "E";

// Offsets and capacities of the fields (capacity excludes the length byte).
struct TrailerLayout {
    static constexpr std::size_t KindOffset = 0, KindCapacity = 1;
    static constexpr std::size_t EncryptionOffset = 2, EncryptionCapacity = 1;
    static constexpr std::size_t CompressionOffset = 4, CompressionCapacity = 1;
    static constexpr std::size_t VerifierOffset = 6, VerifierCapacity = 33;
    static constexpr std::size_t MagicOffset = 40, MagicCapacity = 20;
    static constexpr std::size_t FileNameOffset = 61, FileNameCapacity = 255;
    static constexpr std::size_t BodySizeOffset = 317;
};
static_assert(TrailerLayout::BodySizeOffset + 8 == TrailerSize);

using TrailerBytes = std::array<std::uint8_t, TrailerSize>;

struct LockedFileTrailer {
    std::string Kind;
    std::string Encryption;
    std::string Compression;
    std::string Verifier;
    std::string Magic;
    std::string FileName;
    std::int64_t BodySize = 0;

    // Texts longer than their capacity are cut to it (FileName never inside a
    // UTF-8 character); padding is zeros.
    TrailerBytes serialize() const;
    // Never fails: a length byte beyond its field's capacity is clamped to
    // the capacity.
    static LockedFileTrailer parse(std::span<const std::uint8_t, TrailerSize> bytes);

    bool hasMagic() const noexcept { return Magic == LockedMagic; }
    // Magic "Kelvora:1.1" and kind "F": what the unlock command accepts.
    bool isLockedFile() const noexcept { return hasMagic() && Kind == KindLockedFile; }
    // Magic "Kelvora:1.1" and kind "E".
    bool isSelfUnlocking() const noexcept { return hasMagic() && Kind == KindSelfUnlocking; }
    // Verifier equals PasswordDigest(password) exactly.
    bool passwordMatches(std::string_view password) const;
};

// Reads the last 325 bytes of stream and leaves its position at 0. A stream
// shorter than 325 bytes raises EReadError.
LockedFileTrailer readTrailer(Stream& stream);

}  // namespace kelvora::locked
