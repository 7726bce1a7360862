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
//   OpeningStream opened(pipe, keys.payload, headerBytes, header.chunkSize);
//   ... the same from a stream read once, in order, up to its end ...
//
// Chunk i holds up to chunkSize plaintext bytes (all but the last exactly
// chunkSize), sealed with ChaCha20-Poly1305 under the nonce of chunkNonce(i,
// last); chunk 0 carries the header as associated data.
//
// Both streams work on a few slots of several chunks each, laid out as they
// are stored (each chunk's text followed by room for its tag), and seal or
// open a slot's chunks in place on a WorkerPool while the calling thread
// reads or writes the file: one read or write per slot, no extra copy, and
// both cores busy. The slots take up to about 2 MiB, a small file's only
// what its chunks need; a stream of one chunk seals or opens it on the
// calling thread, with no helper thread started.

#include "core/io/Stream.h"
#include "core/io/WorkerPool.h"
#include "core/strong/Backend.h"
#include "core/strong/StrongFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::strong {

// Several consecutive chunks in their stored layout, and the work on them.
struct ChunkSlot {
    enum Outcome : std::uint8_t { Opened, Failed, EndsEarly };

    std::vector<std::uint8_t> boxes;
    std::uint64_t first = 0;  // index of its first chunk in the stream
    std::size_t chunks = 0;
    std::size_t bytes = 0;    // stored bytes: texts and tags
    bool endsStream = false;  // its final chunk is the stream's last
    bool busy = false;        // holds chunks not yet written out or handed on
    WorkerPool::Batch batch;
    std::vector<Outcome> outcomes;  // opening only, one a chunk
    std::vector<std::uint8_t> spare;
};

// How many chunks a slot holds and how many slots a stream keeps.
struct SlotLayout {
    explicit SlotLayout(std::uint32_t chunkSize);
    std::size_t stride;  // chunk size + tag
    std::size_t chunksPerSlot;
    std::size_t slotCount;
    std::size_t chunks() const noexcept { return chunksPerSlot * slotCount; }
};

class SealingStream final : public Stream {
public:
    // `expectedBytes` (the plaintext stream's likely length, -1 when not
    // known) sizes the first slot; a longer stream only takes more slots.
    SealingStream(Stream& out, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                  std::int64_t expectedBytes = -1, const Backend& backend = defaultBackend());
    ~SealingStream() override;

    // Buffers data; a full chunk is sealed once more data follows it, so
    // that the last one can carry its flag.
    std::size_t write(std::span<const std::uint8_t> data) override;
    // Seals what is buffered, the final chunk as the last one, and writes
    // out every chunk. The plaintext stream must not be empty (it always
    // holds the metadata record).
    void finish();

    std::size_t read(std::span<std::uint8_t> buffer) override;  // raises EReadError
    std::int64_t size() override { return written_; }
    std::int64_t position() override { return written_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

private:
    std::size_t capacity() const noexcept;  // of the current slot, in plaintext bytes
    void submitCurrent(bool last);
    void runChunk(ChunkSlot& slot, std::size_t chunk);  // seals it in place
    static void runChunkOf(void* stream, void* slot, std::size_t chunk);
    void moveToNextSlot();
    void writeOut(ChunkSlot& slot);

    Stream& out_;
    AeadKey key_;
    HeaderBytes header_;
    std::uint32_t chunkSize_;
    const Backend& backend_;
    SlotLayout layout_;
    std::unique_ptr<ChunkSlot[]> slots_;
    std::size_t current_ = 0;      // the slot being filled
    std::size_t filled_ = 0;       // plaintext bytes in it
    std::uint64_t nextIndex_ = 0;  // index of its first chunk
    std::int64_t written_ = 0;
    bool finished_ = false;
    WorkerPool workers_;
};

class OpeningStream final : public Stream {
public:
    // The chunks lie in `in` from bodyStart (just after the header) to
    // bodyEnd. Raises EDamaged when that length cannot hold whole chunks.
    OpeningStream(Stream& in, std::int64_t bodyStart, std::int64_t bodyEnd, const AeadKey& key,
                  const HeaderBytes& header, std::uint32_t chunkSize, const Backend& backend = defaultBackend());
    // The chunks follow in `in` from its position to its end, read in
    // order and never sought (a pipe): a slot at a time as they arrive, at
    // most two slots ahead of the one handed out. Which chunk is the last is
    // only known at the input's end, so a full slot is taken once one more
    // byte has come. read() raises EDamaged where the input ends inside a
    // chunk or right after the header.
    OpeningStream(Stream& in, const AeadKey& key, const HeaderBytes& header, std::uint32_t chunkSize,
                  const Backend& backend = defaultBackend());
    ~OpeningStream() override;

    // Plaintext, only from chunks that passed their check; EDamaged at the
    // first chunk in order that fails. 0 only once the last chunk has been
    // read.
    std::size_t read(std::span<std::uint8_t> buffer) override;
    std::size_t write(std::span<const std::uint8_t> data) override;  // raises EWriteError
    // The whole plaintext stream's length, known from the body's length;
    // UnknownSize for a stream read in order.
    std::int64_t size() override { return plainSize_; }
    std::int64_t position() override { return position_; }
    void seek(std::int64_t position) override;  // only to the current position
    void setSize(std::int64_t newSize) override;

    std::uint64_t chunkCount() const noexcept { return chunkCount_; }

private:
    void readAhead();
    bool readsFurther() const noexcept;
    void readInOrder(ChunkSlot& slot);
    std::string partName(std::uint64_t index) const;
    void runChunk(ChunkSlot& slot, std::size_t chunk);  // opens it in place
    static void runChunkOf(void* stream, void* slot, std::size_t chunk);
    void takeNextSlot();
    std::size_t plainLength(const ChunkSlot& slot, std::size_t chunk) const;

    Stream& in_;
    std::int64_t bodyStart_;
    AeadKey key_;
    HeaderBytes header_;
    std::uint32_t chunkSize_;
    const Backend& backend_;
    SlotLayout layout_;
    bool inOrder_ = false;      // read once, in order, to the input's end
    bool inputEnded_ = false;   // in order: the input's end has been read
    std::uint8_t carried_ = 0;  // in order: the byte read past a full slot
    bool carrying_ = false;
    std::uint64_t chunkCount_ = 0;  // in order: known once the input has ended
    std::int64_t lastBoxSize_ = 0;
    std::int64_t plainSize_ = 0;
    std::unique_ptr<ChunkSlot[]> slots_;
    std::uint64_t nextToRead_ = 0;  // first chunk not yet read from the file
    std::size_t readSlot_ = 0;      // the slot it goes to
    std::size_t serveSlot_ = 0;     // the slot whose text read() hands out
    bool serving_ = false;
    std::size_t serveChunk_ = 0;
    std::size_t serveOffset_ = 0;
    std::uint64_t served_ = 0;  // chunks handed out completely
    std::int64_t position_ = 0;
    WorkerPool workers_;
};

}  // namespace kelvora::strong
