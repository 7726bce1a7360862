#pragma once

#include "core/io/Stream.h"

#include <cstdint>

namespace kelvora {

// A read-only view of `length` bytes of another stream starting at `offset`,
// so that the body inside a self-unlocking program can be read as a stream of
// its own and never past its end into the trailer.
class StreamWindow final : public Stream {
public:
    StreamWindow(Stream& base, std::int64_t offset, std::int64_t length)
        : base_(base), offset_(offset), length_(length) {}

    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;
    std::int64_t size() override { return length_; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;
    void setSize(std::int64_t newSize) override;

private:
    Stream& base_;
    std::int64_t offset_;
    std::int64_t length_;
    std::int64_t position_ = 0;
};

}  // namespace kelvora
