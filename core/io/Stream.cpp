/*
 * Repeats partial transfers until the whole buffer has moved, and turns a call that moves nothing
 * into an exception, so that neither loop can spin for ever.
 */
#include "core/io/Stream.h"

#include "core/io/Errors.h"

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

}  // namespace kelvora
