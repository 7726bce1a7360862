#pragma once

// The chunked AEAD of the Kelvora 2 format as two streams, so that the
// compression stage writes into the encryption and reads out of the
// decryption without a plaintext file in between.
//
//   SealingStream sealed(out, keys.payload, headerBytes, header.chunkSize);
//   ... write the plaintext stream into `sealed` ...
//   sealed.finish();                       // the last chunk, flag 1
//
//   OpeningStream opened(in, bodyStart, bodyEnd, keys.payload, headerBytes, header.chunkSize);
//   ... read the plaintext stream; read() gives 0 only after the last chunk ...
//
// Chunk i holds up to chunkSize plaintext bytes (all but the last exactly
// chunkSize), sealed with ChaCha20-Poly1305 under the nonce of chunkNonce(i,
// last); chunk 0 carries the header as associated data.

#include "core/io/Stream.h"
#include "core/strong/Backend.h"
#include "core/strong/StrongFormat.h"

#include <cstdint>
#include <vector>

namespace kelvora::strong {

class SealingStream final : public Stream {
public:
    SealingStream(Stream& out, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                  const Backend& backend = defaultBackend());
    ~SealingStream() override;

    // Buffers data; a full chunk is sealed once more data follows it, so
    // that the last one can carry its flag.
    std::size_t write(std::span<const std::uint8_t> data) override;
    // Seals what is buffered as the last chunk. The plaintext stream must
    // not be empty (it always holds the metadata record).
    void finish();

    std::size_t read(std::span<std::uint8_t> buffer) override;  // raises EReadError
    std::int64_t size() override { return written_; }
    std::int64_t position() override { return written_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

private:
    void sealBuffered(bool last);
    void sealChunk(std::span<const std::uint8_t> plain, bool last);

    Stream& out_;
    AeadKey key_;
    HeaderBytes header_;
    std::uint32_t chunkSize_;
    const Backend& backend_;
    std::vector<std::uint8_t> plain_;
    std::vector<std::uint8_t> box_;
    std::uint64_t index_ = 0;
    std::int64_t written_ = 0;
    bool finished_ = false;
};

class OpeningStream final : public Stream {
public:
    // The chunks lie in `in` from bodyStart (just after the header) to
    // bodyEnd. Raises EDamaged when that length cannot hold whole chunks.
    OpeningStream(Stream& in, std::int64_t bodyStart, std::int64_t bodyEnd, const AeadKey& key,
                  const HeaderBytes& header, std::uint32_t chunkSize, const Backend& backend = defaultBackend());
    ~OpeningStream() override;

    // Plaintext, one authenticated chunk at a time; EDamaged when a chunk
    // fails its check. 0 only once the last chunk has been read.
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;  // raises EWriteError
    // The whole plaintext stream's length, known from the body's length.
    std::int64_t size() override { return plainSize_; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

    std::uint64_t chunkCount() const noexcept { return chunkCount_; }

private:
    void openNext();
    // Opens the next chunk into `destination` (room for chunkSize bytes).
    void openNextInto(std::uint8_t* destination);

    Stream& in_;
    std::int64_t bodyStart_;
    AeadKey key_;
    HeaderBytes header_;
    std::uint32_t chunkSize_;
    const Backend& backend_;
    std::uint64_t chunkCount_ = 0;
    std::int64_t lastBoxSize_ = 0;
    std::int64_t plainSize_ = 0;
    std::vector<std::uint8_t> box_;
    std::vector<std::uint8_t> plain_;
    std::size_t plainLength_ = 0;  // valid bytes in plain_
    std::size_t offset_ = 0;       // next byte of plain_ to hand out
    std::uint64_t next_ = 0;       // index of the next chunk to open
    std::int64_t position_ = 0;
};

}  // namespace kelvora::strong
