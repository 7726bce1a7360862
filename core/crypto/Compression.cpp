#include "core/crypto/Compression.h"

#include "core/crypto/InflateBackend.h"
#include "core/io/Errors.h"

#include <zlib.h>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvora::crypto {
namespace {

// The compressed input is read in pieces of this size.
constexpr std::size_t InputBufferSize = 256 * 1024;
// Expanded output is decoded this many pieces of CompressChunkSize at a time.
constexpr std::size_t OutputPieces = 16;

// zlib's inflate: the reference decoder, and the fallback where isa-l is not
// built in (the self-unlocking stub).
class ZlibInflate final : public InflateBackend {
public:
    ZlibInflate() {
        if (inflateInit(&zlib_) != Z_OK) throw EDecompressionError();
    }
    ~ZlibInflate() override { inflateEnd(&zlib_); }
    ZlibInflate(const ZlibInflate&) = delete;
    ZlibInflate& operator=(const ZlibInflate&) = delete;

    InflateStep step(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override {
        zlib_.next_in = const_cast<Bytef*>(in.data());  // zlib never writes through next_in
        zlib_.avail_in = static_cast<uInt>(in.size());
        zlib_.next_out = out.data();
        zlib_.avail_out = static_cast<uInt>(out.size());
        const int result = inflate(&zlib_, Z_NO_FLUSH);
        // Z_NEED_DICT counts as damage: Kelvora never writes preset
        // dictionaries. Z_BUF_ERROR only says that no progress was possible.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) throw EDecompressionError();
        return {in.size() - zlib_.avail_in, out.size() - zlib_.avail_out, result == Z_STREAM_END};
    }

private:
    z_stream zlib_{};
};

std::unique_ptr<InflateBackend> makeInflate(InflateEngine engine) {
#ifdef KELVORA_HAVE_ISAL
    if (engine == InflateEngine::Fast) return makeIsalInflate();
#else
    (void)engine;
#endif
    return makeZlibInflate();
}

// Read-only stream that inflates one zlib stream read from source. It stops
// at the end of the zlib stream, leaving any bytes after it unread. A source
// that ends before the stream does is damage, not a short success.
class DecompressionStream {
public:
    DecompressionStream(Stream& source, InflateEngine engine)
        : source_(source), decoder_(makeInflate(engine)), buffer_(InputBufferSize) {}

    // Fills out unless the zlib stream ends first; returns the count.
    std::size_t read(std::span<std::uint8_t> out) {
        std::size_t filled = 0;
        while (filled < out.size() && !ended_) {
            if (next_ == end_ && !sourceEnded_) refill();
            const InflateStep step =
                decoder_->step(std::span(buffer_).subspan(next_, end_ - next_), out.subspan(filled));
            next_ += step.consumed;
            filled += step.produced;
            ended_ = step.ended;
            // No progress with input at hand is a decoder that is stuck; with
            // the source used up, it is a stream cut short. Either is damage.
            if (step.consumed == 0 && step.produced == 0 && !ended_ && (sourceEnded_ || next_ != end_))
                throw EDecompressionError();
        }
        return filled;
    }

    // Bytes of the source after the end of the zlib stream, read but not used.
    bool heldAfterEnd() const noexcept { return ended_ && next_ != end_; }

private:
    void refill() {
        next_ = 0;
        end_ = source_.read(buffer_);
        sourceEnded_ = end_ == 0;
    }

    Stream& source_;
    std::unique_ptr<InflateBackend> decoder_;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
    bool ended_ = false;
};

// Chunk counts are 32-bit; a source beyond 16534 * 2^31 bytes is counted in
// coarser units so that the bar still runs from 0 to 100 %. Expanded output
// may count past the total, so the count is capped rather than wrapped.
std::int32_t scaledCount(const ProgressScale& scale, std::int64_t count) noexcept {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count >> scale.shift(), INT32_MAX));
}

}  // namespace

std::unique_ptr<InflateBackend> makeZlibInflate() {
    return std::make_unique<ZlibInflate>();
}

bool DecompressFileStream(Stream& source, Stream& dest, ProgressState& progress, InflateEngine engine) {
    // The total comes from the compressed size while the loop counts pieces
    // of expanded output, so ChunksDone passes ChunksTotal whenever the data
    // expands; the bar then rests at its end.
    const std::int64_t totalPieces = source.size() / static_cast<std::int64_t>(CompressChunkSize);
    const ProgressScale scale(totalPieces);
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(scale(totalPieces));
    progress.State.store(ProgressState::ChunkStage);

    // The decoder fills a buffer of many pieces at a time (isa-l is several
    // times slower when it gets less than its 32 KiB window of room), and the
    // buffer is handed on piece by piece, so that progress, cancel and the
    // bytes written before a cancel are those of reads of one piece each.
    DecompressionStream expander(source, engine);
    std::vector<std::uint8_t> expanded(OutputPieces * CompressChunkSize);
    std::int64_t piecesDone = 0;
    const auto handOn = [&](std::span<const std::uint8_t> piece) {
        dest.writeExact(piece);
        ++piecesDone;
        progress.ChunksDone.store(scaledCount(scale, piecesDone));
        if (progress.cancelRequested()) throw EAESExitError();
    };
    for (;;) {
        const std::size_t n = expander.read(expanded);
        for (std::size_t done = 0; done < n; done += CompressChunkSize)
            handOn(std::span<const std::uint8_t>(expanded).subspan(done, std::min(CompressChunkSize, n - done)));
        // A short read is the end of the stream; so is an empty one. Reads
        // of a piece each would have ended with an empty read after either.
        if (n < expanded.size()) break;
    }
    handOn({});
    return expander.heldAfterEnd();
}

}  // namespace kelvora::crypto
