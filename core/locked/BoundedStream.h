#pragma once

#include "core/io/Stream.h"

#include <cstdint>

namespace kelvora::locked {

// A read-only view of the first `length` bytes of another stream (a locked
// file's body without its trailer). Positions are the inner stream's; the
// inner stream must outlive the view. Writing raises EWriteError.
class BoundedStream final : public Stream {
public:
    BoundedStream(Stream& inner, std::int64_t length);

    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;
    std::int64_t size() override { return length_; }
    std::int64_t position() override { return inner_.position(); }
    void seek(std::int64_t position) override { inner_.seek(position); }
    void setSize(std::int64_t newSize) override;

private:
    Stream& inner_;
    std::int64_t length_;
};

}  // namespace kelvora::locked
