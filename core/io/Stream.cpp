#include "core/io/Stream.h"

#include "core/io/Errors.h"

#include <algorithm>
#include <vector>

namespace kelvora {

void Stream::readExact(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t n = read(buffer.subspan(done));
        if (n == 0) throw EReadError();
        done += n;
    }
}

void Stream::writeExact(std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t n = write(data.subspan(done));
        if (n == 0) throw EWriteError();
        done += n;
    }
}

std::int64_t Stream::copyFrom(Stream& source, std::int64_t count) {
    if (count == 0) {
        source.seek(0);
        count = source.size();
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 256 * 1024)));
    std::int64_t left = count;
    while (left > 0) {
        const auto piece =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        source.readExact(std::span(buffer.data(), piece));
        writeExact(std::span<const std::uint8_t>(buffer.data(), piece));
        left -= static_cast<std::int64_t>(piece);
    }
    return count;
}

}  // namespace kelvora
