/*
 * Converts the 325-byte record at the end of a locked file to and from its struct. Writing and
 * reading take their offsets from the same TrailerLayout constants, so the two directions stay in
 * step. Parsing accepts whatever bytes it is given, so a caller has to test the magic and kind
 * before relying on the other fields.
 */
#include "core/locked/LockedFileTrailer.h"

#include "core/crypto/Md5.h"
#include "core/io/Errors.h"
#include "core/locked/PathRules.h"

#include <algorithm>

namespace kelvora::locked {
namespace {

using L = TrailerLayout;

// Text "1" at offset 2 with capacity 1 sets out[2] to 1 and out[3] to '1'. The largest capacity is
// 255, so the length always fits its byte.
void putShortText(TrailerBytes& out, std::size_t offset, std::size_t capacity, std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity);
    out[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, out.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

std::string getShortText(std::span<const std::uint8_t, TrailerSize> in, std::size_t offset, std::size_t capacity) {
    // The record is outside input: a length beyond the field is clamped.
    const std::size_t length = std::min<std::size_t>(in[offset], capacity);
    const auto* first = in.data() + offset + 1;
    return std::string(first, first + length);
}

}  // namespace

TrailerBytes LockedFileTrailer::serialize() const {
    TrailerBytes out{};
    putShortText(out, L::KindOffset, L::KindCapacity, Kind);
    putShortText(out, L::EncryptionOffset, L::EncryptionCapacity, Encryption);
    putShortText(out, L::CompressionOffset, L::CompressionCapacity, Compression);
    putShortText(out, L::VerifierOffset, L::VerifierCapacity, Verifier);
    putShortText(out, L::MagicOffset, L::MagicCapacity, Magic);
    // Cut beforehand, because putShortText counts bare bytes: a two-byte character at bytes 254
    // and 255 would lose its second half, so the name ends after 254 bytes instead.
    putShortText(out, L::FileNameOffset, L::FileNameCapacity, cutUtf8(FileName, L::FileNameCapacity));
    // Shifting an unsigned value gives the low byte first on any machine: 325 (0x145) is stored as
    // 0x45, 0x01 and six zeros.
    const auto size = static_cast<std::uint64_t>(BodySize);
    for (std::size_t i = 0; i < 8; ++i)
        out[L::BodySizeOffset + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return out;
}

LockedFileTrailer LockedFileTrailer::parse(std::span<const std::uint8_t, TrailerSize> bytes) {
    LockedFileTrailer t;
    t.Kind = getShortText(bytes, L::KindOffset, L::KindCapacity);
    t.Encryption = getShortText(bytes, L::EncryptionOffset, L::EncryptionCapacity);
    t.Compression = getShortText(bytes, L::CompressionOffset, L::CompressionCapacity);
    t.Verifier = getShortText(bytes, L::VerifierOffset, L::VerifierCapacity);
    t.Magic = getShortText(bytes, L::MagicOffset, L::MagicCapacity);
    t.FileName = getShortText(bytes, L::FileNameOffset, L::FileNameCapacity);
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < 8; ++i)
        size |= std::uint64_t{bytes[L::BodySizeOffset + i]} << (8 * i);
    // A stored top bit comes out as a negative size; parse does not reject it.
    t.BodySize = static_cast<std::int64_t>(size);
    return t;
}

bool LockedFileTrailer::passwordMatches(std::string_view password) const {
    return Verifier == crypto::PasswordDigest(password);
}

LockedFileTrailer readTrailer(Stream& stream) {
    const std::int64_t size = stream.size();
    // Keeps the seek below from going negative; a stream of exactly 325 bytes passes, with an
    // empty body.
    if (size < static_cast<std::int64_t>(TrailerSize)) throw EReadError();
    TrailerBytes bytes{};
    stream.seek(size - static_cast<std::int64_t>(TrailerSize));
    stream.readExact(bytes);
    stream.seek(0);
    return LockedFileTrailer::parse(bytes);
}

}  // namespace kelvora::locked
