/*
 * Reads and writes a growable byte array at one shared position, which seek() may put beyond the
 * end.
 */
#include "core/io/MemoryStream.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <cstring>

namespace kelvora {

std::size_t MemoryStream::read(std::span<std::uint8_t> buffer) {
    // Signed, so a position past the end gives a negative count instead of wrapping: 10 bytes at
    // position 12 give -2, read as end of data.
    const auto available = static_cast<std::int64_t>(bytes_.size()) - position_;
    if (available <= 0 || buffer.empty()) return 0;
    const auto n =
        static_cast<std::size_t>(std::min<std::int64_t>(available, static_cast<std::int64_t>(buffer.size())));
    std::memcpy(buffer.data(), bytes_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t MemoryStream::write(std::span<const std::uint8_t> data) {
    if (data.empty()) return 0;
    const auto end = static_cast<std::size_t>(position_) + data.size();
    // Grows only: 3 bytes written at 4 of 10 end at 7 and keep the tail.
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + position_, data.data(), data.size());
    position_ = static_cast<std::int64_t>(end);
    return data.size();
}

void MemoryStream::seek(std::int64_t position) {
    if (position < 0) throw EStreamError("Invalid stream position");
    position_ = position;
}

void MemoryStream::setSize(std::int64_t newSize) {
    if (newSize < 0) throw EStreamError("Invalid stream size");
    // The position stays put, even when the cut leaves it past the end.
    bytes_.resize(static_cast<std::size_t>(newSize));
}

}  // namespace kelvora
