/*
 * Moves bytes in order through descriptors that cannot go back, retrying partial and interrupted
 * system calls so that callers see whole transfers. Each stream counts its position itself, and a
 * seek is accepted only when it changes nothing. PeekReader sits on another stream: peek() stores
 * the first bytes, and read() replays them before it goes on with the input, so peeking must come
 * first.
 */
#include "core/io/PipeStreams.h"

#include "core/io/Errors.h"

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvora {

std::size_t FdReader::read(std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    // A pipe may give fewer bytes than asked while more are coming: a request for 100 may get 60,
    // then 40. Only a result of 0 is the end, so a short count from here means the input is over.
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
            // This error is seen only where SIGPIPE does not end the process first.
            if (errno == EPIPE) {
                throw EWriteError("Cannot write to " + name_ +
                                  ": the program reading it stopped before the end (broken pipe).");
            }
            throw EWriteError("Cannot write to " + name_ + ". " + systemReason(errno));
        }
        data = data.subspan(static_cast<std::size_t>(n));
        // Counted per piece, so after an exception the position still tells how many bytes the
        // descriptor took.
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

// Setting the size already reached is accepted as a step without effect.
void FdWriter::setSize(std::int64_t newSize) {
    if (newSize != position_) throw EWriteError("Cannot cut " + name_ + ": it is written once, in order.");
}

std::span<const std::uint8_t> PeekReader::peek(std::size_t count) {
    if (position_ != 0) throw EReadError("The first bytes of a stream can only be looked at before it is read.");
    if (peeked_.size() < count) {
        const std::size_t had = peeked_.size();
        // Grows to the wanted size, then shrinks to what came: peek(8) on a 5-byte input leaves 5
        // bytes. A later, longer peek reads only the difference, and its resize may invalidate
        // spans returned earlier.
        peeked_.resize(count);
        peeked_.resize(had + in_.read(std::span(peeked_.data() + had, count - had)));
    }
    return std::span<const std::uint8_t>(peeked_).first(std::min(count, peeked_.size()));
}

std::size_t PeekReader::read(std::span<std::uint8_t> buffer) {
    // With 8 bytes peeked, a first read of 20 replays 8 and takes 12 from the input; later reads
    // find nothing left to replay.
    const std::size_t replay = std::min(buffer.size(), peeked_.size() - replayed_);
    if (replay > 0) std::memcpy(buffer.data(), peeked_.data() + replayed_, replay);
    replayed_ += replay;
    // A read gives less than asked only at the end: the input goes on where
    // the peeked bytes end, unless they already ended it.
    std::size_t done = replay;
    if (done < buffer.size()) done += in_.read(buffer.subspan(done));
    position_ += static_cast<std::int64_t>(done);
    return done;
}

std::size_t PeekReader::write(std::span<const std::uint8_t>) {
    throw EWriteError();
}

void PeekReader::seek(std::int64_t position) {
    if (position != position_) throw EReadError("Cannot go back in a stream that is read once, in order.");
}

void PeekReader::setSize(std::int64_t) {
    throw EWriteError();
}

}  // namespace kelvora
