/*
 * Shifts reads of a bounded range onto the base stream and refuses writing and resizing.
 */
#include "core/io/StreamWindow.h"

#include "core/io/Errors.h"

#include <algorithm>

namespace kelvora {

std::size_t StreamWindow::read(std::span<std::uint8_t> buffer) {
    const std::int64_t left = length_ - position_;
    // Negative after a seek past the end, which seek() allows.
    if (left <= 0 || buffer.empty()) return 0;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    // Sought anew each time, as the base's position is not the window's own: offset 100 and
    // position 20 read from 120.
    base_.seek(offset_ + position_);
    const std::size_t n = base_.read(buffer.first(wanted));
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t StreamWindow::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void StreamWindow::seek(std::int64_t position) {
    if (position < 0) throw EStreamError("Invalid stream position");
    position_ = position;
}

void StreamWindow::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora
