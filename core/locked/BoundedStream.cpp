/*
 * Caps reads on an inner stream at a fixed end offset and refuses writes; both share one position,
 * so moving either moves the other.
 */
#include "core/locked/BoundedStream.h"

#include "core/io/Errors.h"

#include <algorithm>

namespace kelvora::locked {

BoundedStream::BoundedStream(Stream& inner, std::int64_t length)
    : inner_(inner), length_(std::max<std::int64_t>(length, 0)) {}

std::size_t BoundedStream::read(std::span<std::uint8_t> buffer) {
    const std::int64_t left = length_ - inner_.position();
    // A seek may pass the limit: position 120 with length 100 leaves -20, which must not reach the
    // unsigned cast.
    if (left <= 0) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    return inner_.read(buffer.first(count));
}

std::size_t BoundedStream::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void BoundedStream::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora::locked
