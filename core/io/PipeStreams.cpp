#include "core/io/PipeStreams.h"

#include "core/io/Errors.h"

#include <unistd.h>
#include <cerrno>

namespace kelvora {

std::size_t FdReader::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError("Cannot read " + name_ + ". " + systemReason(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    position_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t FdReader::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void FdReader::seek(std::int64_t position) {
    if (position != position_) throw EReadError("Cannot go back in " + name_ + ": it is read once, in order.");
}

void FdReader::setSize(std::int64_t) {
    throw EWriteError();
}

std::size_t FdWriter::write(std::span<const std::uint8_t> data) {
    const std::size_t total = data.size();
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) {
                throw EWriteError("Cannot write to " + name_ +
                                  ": the program reading it stopped before the end (broken pipe).");
            }
            throw EWriteError("Cannot write to " + name_ + ". " + systemReason(errno));
        }
        data = data.subspan(static_cast<std::size_t>(n));
        position_ += n;
    }
    return total;
}

std::size_t FdWriter::read(std::span<std::uint8_t>) {
    throw EReadError();
}

void FdWriter::seek(std::int64_t position) {
    if (position != position_) throw EWriteError("Cannot go back in " + name_ + ": it is written once, in order.");
}

void FdWriter::setSize(std::int64_t newSize) {
    if (newSize != position_) throw EWriteError("Cannot cut " + name_ + ": it is written once, in order.");
}

}  // namespace kelvora
