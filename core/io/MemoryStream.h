/*
 * Holds a stream's whole content in one vector, whose length is the stream's size, beside a
 * separate position that starts at 0 even when the stream is built over existing bytes.
 */
#pragma once

#include "core/io/Stream.h"

#include <vector>

namespace kelvora {

// A stream over a growable byte buffer that it owns.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;
    void setSize(std::int64_t newSize) override;

    const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    // Moving out leaves bytes_ empty, so the position goes back to 0 with it.
    std::vector<std::uint8_t> takeBytes() noexcept {
        position_ = 0;
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

}  // namespace kelvora
