#pragma once

// Streams over a descriptor that may be a pipe: standard input read to its
// end, standard output written in order. Neither can seek; the input's size
// is Stream::UnknownSize. PeekReader looks at the first bytes of such an
// input and hands them out again, so that the input's kind can be told
// before it is read.

#include "core/io/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora {

class FdReader final : public Stream {
public:
    // `name` is what messages call it ("standard input").
    FdReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    std::size_t read(std::span<std::uint8_t> buffer) override;       // EReadError with the system's reason
    std::size_t write(std::span<const std::uint8_t> data) override;  // raises EWriteError
    std::int64_t size() override { return UnknownSize; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

private:
    int fd_;
    std::string name_;
    std::int64_t position_ = 0;
};

class FdWriter final : public Stream {
public:
    FdWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    // EWriteError that says what happened: the reading program stopped
    // early (a closed pipe), the disk is full, ...
    std::size_t write(std::span<const std::uint8_t> data) override;
    std::size_t read(std::span<std::uint8_t> buffer) override;  // raises EReadError
    std::int64_t size() override { return position_; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

private:
    int fd_;
    std::string name_;
    std::int64_t position_ = 0;
};

// Reads `in` in order, the bytes peek() took first.
//
//   PeekReader input(stdinReader);
//   if (startsWithMagic(input.peek(8))) ... read(input) sees every byte from the first
class PeekReader final : public Stream {
public:
    explicit PeekReader(Stream& in) : in_(in) {}

    // Up to `count` first bytes of the input (fewer only when it ends
    // before them); only before the first read().
    std::span<const std::uint8_t> peek(std::size_t count);

    std::size_t read(std::span<std::uint8_t> buffer) override;       // the peeked bytes, then the rest
    std::size_t write(std::span<const std::uint8_t> data) override;  // raises EWriteError
    std::int64_t size() override { return UnknownSize; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

private:
    Stream& in_;
    std::vector<std::uint8_t> peeked_;
    std::size_t replayed_ = 0;  // peeked bytes handed out by read()
    std::int64_t position_ = 0;
};

}  // namespace kelvora
