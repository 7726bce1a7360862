/*
 * Moves an exact number of bytes between two streams through one reused buffer.
 */
#include "core/locked/CopyStream.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <vector>

namespace kelvora::locked {

void copyBytes(Stream& source, Stream& dest, std::int64_t count, const crypto::ProgressState& progress) {
    constexpr std::int64_t Piece = 1024 * 1024;
    // Ten bytes need only a ten-byte buffer; the lower bound keeps a negative count from becoming
    // a huge size.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 1, Piece)));
    while (count > 0) {
        const auto length = static_cast<std::size_t>(std::min(count, Piece));
        source.readExact(std::span(buffer.data(), length));
        dest.writeExact(std::span<const std::uint8_t>(buffer.data(), length));
        count -= static_cast<std::int64_t>(length);
        // Also checked after the last piece, so a fully copied stream can still end as cancelled.
        if (progress.cancelRequested()) throw EAESExitError();
    }
}

}  // namespace kelvora::locked
