#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvora {

// A seekable byte stream, the form in which the cipher and compression stages
// see files and memory buffers. The caller owns and closes every stream.
class Stream {
public:
    static constexpr std::int64_t UnknownSize = -1;

    virtual ~Stream() = default;
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Reads up to buffer.size() bytes at the position; returns the count read
    // (less only at the end of the stream).
    virtual std::size_t read(std::span<std::uint8_t> buffer) = 0;
    // Writes the bytes at the position; returns the count written.
    virtual std::size_t write(std::span<const std::uint8_t> data) = 0;
    // The length in bytes, or UnknownSize for a stream whose end is only
    // found by reading to it (a pipe, an archive made while it is read);
    // the stages then read until read() gives 0.
    virtual std::int64_t size() = 0;
    virtual std::int64_t position() = 0;
    virtual void seek(std::int64_t position) = 0;
    // Cuts or extends the stream; the position is left where it was.
    virtual void setSize(std::int64_t newSize) = 0;

    // Reads exactly buffer.size() bytes or raises EReadError.
    void readExact(std::span<std::uint8_t> buffer);
    // Writes all bytes or raises EWriteError.
    void writeExact(std::span<const std::uint8_t> data);
};

}  // namespace kelvora
