#include "core/crypto/Compression.h"

#include "core/io/Errors.h"

#include <zlib.h>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvora::crypto {
namespace {

// Both zlib wrappers move file data in pieces of this size, so the compressed
// file is written and read 64 KiB at a time.
constexpr std::size_t ZlibBufferSize = 64 * 1024;

int zlibLevel(CompressionLevel level) {
    switch (level) {
        case CompressionLevel::Fastest:
            return 1;
        case CompressionLevel::Default:
            return Z_DEFAULT_COMPRESSION;
        case CompressionLevel::Max:
            return 9;
    }
    throw ECompressionError();
}

// Write-only stream that deflates what it is given into a zlib stream on
// dest. The zlib stream begins at dest's position when this is created.
class CompressionStream {
public:
    CompressionStream(Stream& dest, CompressionLevel level) : dest_(dest), buffer_(ZlibBufferSize) {
        // Window bits 15 without offset selects the RFC 1950 wrapper with its
        // two-byte header and Adler-32 trailer.
        if (deflateInit2(&zlib_, zlibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw ECompressionError();
        resetOutput();
    }
    CompressionStream(const CompressionStream&) = delete;
    CompressionStream& operator=(const CompressionStream&) = delete;
    ~CompressionStream() { deflateEnd(&zlib_); }

    void write(std::span<const std::uint8_t> data) {
        zlib_.next_in = const_cast<Bytef*>(data.data());  // zlib never writes through next_in
        zlib_.avail_in = static_cast<uInt>(data.size());
        while (zlib_.avail_in > 0) {
            const int result = deflate(&zlib_, Z_NO_FLUSH);
            if (result != Z_OK && !(result == Z_BUF_ERROR && zlib_.avail_out == 0)) throw ECompressionError();
            if (zlib_.avail_out == 0) writeOutput(buffer_.size());
        }
    }

    // Ends the zlib stream and writes everything still held to dest. Runs
    // once; later calls do nothing.
    void finish() {
        if (finished_) return;
        finished_ = true;
        zlib_.next_in = nullptr;
        zlib_.avail_in = 0;
        for (;;) {
            const int result = deflate(&zlib_, Z_FINISH);
            if (result == Z_STREAM_END) break;
            if (result != Z_OK && !(result == Z_BUF_ERROR && zlib_.avail_out == 0)) throw ECompressionError();
            if (zlib_.avail_out == 0) writeOutput(buffer_.size());
        }
        writeOutput(buffer_.size() - zlib_.avail_out);
    }

    // finish() for the path where another exception is already on its way:
    // whatever this one hits must not replace it.
    void finishQuietly() noexcept {
        try {
            finish();
        } catch (const Exception&) {
            // The exception in flight is the one the caller reports.
        }
    }

private:
    void resetOutput() noexcept {
        zlib_.next_out = buffer_.data();
        zlib_.avail_out = static_cast<uInt>(buffer_.size());
    }

    void writeOutput(std::size_t length) {
        resetOutput();
        if (length == 0) return;
        dest_.writeExact(std::span<const std::uint8_t>(buffer_.data(), length));
    }

    Stream& dest_;
    std::vector<std::uint8_t> buffer_;
    z_stream zlib_{};
    bool finished_ = false;
};

// Read-only stream that inflates one zlib stream read from source. It stops
// at the end of the zlib stream, leaving any bytes after it unread, and at
// the end of source; ended() tells the two apart.
class DecompressionStream {
public:
    explicit DecompressionStream(Stream& source) : source_(source), buffer_(ZlibBufferSize) {
        if (inflateInit(&zlib_) != Z_OK) throw EDecompressionError();
    }
    DecompressionStream(const DecompressionStream&) = delete;
    DecompressionStream& operator=(const DecompressionStream&) = delete;
    ~DecompressionStream() { inflateEnd(&zlib_); }

    // Fills out unless the zlib stream or source ends first; returns the count.
    std::size_t read(std::span<std::uint8_t> out) {
        zlib_.next_out = out.data();
        zlib_.avail_out = static_cast<uInt>(out.size());
        while (zlib_.avail_out > 0 && !ended_) {
            if (zlib_.avail_in == 0 && !refill()) break;
            inflateOnce();
        }
        return out.size() - zlib_.avail_out;
    }

    // True once zlib has seen the end of the stream, its Adler-32 check
    // included (RFC 1950 section 2.2).
    bool ended() const noexcept { return ended_; }

private:
    bool refill() {
        const std::size_t n = source_.read(buffer_);
        zlib_.next_in = buffer_.data();
        zlib_.avail_in = static_cast<uInt>(n);
        return n > 0;
    }

    void inflateOnce() {
        const int result = inflate(&zlib_, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            ended_ = true;
            return;
        }
        // Z_NEED_DICT counts as damage: Kelvora never writes preset
        // dictionaries. Z_BUF_ERROR with both buffers non-empty cannot make
        // progress and would otherwise spin.
        if (result == Z_OK) return;
        if (result == Z_BUF_ERROR && (zlib_.avail_in == 0 || zlib_.avail_out == 0)) return;
        throw EDecompressionError();
    }

    Stream& source_;
    std::vector<std::uint8_t> buffer_;
    z_stream zlib_{};
    bool ended_ = false;
};

// Chunk counts are 32-bit; a source beyond 16534 * 2^31 bytes is counted in
// coarser units so that the bar still runs from 0 to 100 %. Expanded output
// may count past the total, so the count is capped rather than wrapped.
std::int32_t scaledCount(const ProgressScale& scale, std::int64_t count) noexcept {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count >> scale.shift(), INT32_MAX));
}

void pumpIntoCompressor(Stream& source, CompressionStream& compressor, ProgressState& progress) {
    const std::int64_t length = source.size() - source.position();
    const std::int64_t wholePieces = length / static_cast<std::int64_t>(CompressChunkSize);
    const auto rest = static_cast<std::size_t>(length % static_cast<std::int64_t>(CompressChunkSize));
    const ProgressScale scale(wholePieces);

    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(scale(wholePieces));
    progress.State.store(ProgressState::ChunkStage);

    std::vector<std::uint8_t> piece(CompressChunkSize);
    for (std::int64_t i = 1; i <= wholePieces; ++i) {
        source.readExact(piece);
        compressor.write(piece);
        progress.ChunksDone.store(scaledCount(scale, i));
        if (progress.cancelRequested()) throw EAESExitError();
    }
    if (rest > 0) {
        const std::span<std::uint8_t> last(piece.data(), rest);
        source.readExact(last);
        compressor.write(last);
    }
    progress.ChunksDone.store(scaledCount(scale, wholePieces));
}

}  // namespace

void CompressFileStream(Stream& source, Stream& dest, CompressionLevel level, ProgressState& progress) {
    CompressionStream compressor(dest, level);
    try {
        pumpIntoCompressor(source, compressor, progress);
    } catch (...) {
        // Even a cancelled or failed run leaves a finished zlib stream of
        // the data fed so far.
        compressor.finishQuietly();
        throw;
    }
    compressor.finish();
}

void DecompressFileStream(Stream& source, Stream& dest, ProgressState& progress) {
    // The total comes from the compressed size while the loop counts pieces
    // of expanded output, so ChunksDone passes ChunksTotal whenever the data
    // expands; the bar then rests at its end.
    const std::int64_t totalPieces = source.size() / static_cast<std::int64_t>(CompressChunkSize);
    const ProgressScale scale(totalPieces);
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(scale(totalPieces));
    progress.State.store(ProgressState::ChunkStage);

    DecompressionStream expander(source);
    std::vector<std::uint8_t> piece(CompressChunkSize);
    std::int64_t piecesDone = 0;
    std::size_t n = 0;
    do {
        n = expander.read(piece);
        dest.writeExact(std::span<const std::uint8_t>(piece.data(), n));
        ++piecesDone;
        progress.ChunksDone.store(scaledCount(scale, piecesDone));
        if (progress.cancelRequested()) throw EAESExitError();
    } while (n > 0);
    // A stream cut short would otherwise pass for a shorter file: the data
    // after the cut and the check value that covers it are missing.
    if (!expander.ended()) throw EDecompressionError();
}

}  // namespace kelvora::crypto
