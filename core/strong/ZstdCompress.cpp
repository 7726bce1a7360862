#include "core/crypto/Compression.h"
#include "core/io/Errors.h"
#include "core/io/WorkerPool.h"
#include "core/strong/ZstdCodec.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

// The compressing half of ZstdCodec.h: the self-unlocking program only
// expands, and links none of zstd's compressor.

namespace kelvora::strong {
namespace {

using crypto::CompressChunkSize;
using kelvora::ProgressState;

// Sources up to this size are compressed in one call on the calling thread:
// zstd then sizes its tables to the input, and no worker threads start.
constexpr std::int64_t OneCallBytes = 1 << 20;
// Larger ones are read in pieces of this size.
constexpr std::size_t InputPieceBytes = 1 << 20;
struct CCtxFree {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};
std::size_t checked(std::size_t result) {
    if (ZSTD_isError(result)) throw ECompressionError();
    return result;
}

std::unique_ptr<ZSTD_CCtx, CCtxFree> compressor(int compression, bool threads) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
    if (!context) throw ECompressionError();
    checked(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, zstdLevel(compression)));
    // The frame's own checksum of the content: the chunks' tags already show
    // any change on the way, but a faulty writer's frame that decodes to
    // other bytes is caught too, for 4 bytes and a fast hash.
    checked(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1));
    if (threads) {
        // Workers of their own, one a core; a library built without them
        // refuses the parameter and compresses on this thread.
        const auto workers = static_cast<int>(WorkerPool::helperThreads() + 1);
        (void)ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, workers);
    }
    return context;
}

std::int32_t scaledCount(const ProgressScale& scale, std::int64_t count) noexcept {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count >> scale.shift(), INT32_MAX));
}

void compressInOneCall(Stream& source, Stream& dest, int compression, std::size_t length) {
    std::vector<std::uint8_t> input(length);
    source.readExact(input);
    std::vector<std::uint8_t> output(ZSTD_compressBound(length));
    const auto context = compressor(compression, false);
    const std::size_t size =
        checked(ZSTD_compress2(context.get(), output.data(), output.size(), input.data(), input.size()));
    dest.writeExact(std::span<const std::uint8_t>(output.data(), size));
}

// Feeds `input` to zstd and writes what comes out; with `end`, until the
// frame is complete.
void pump(ZSTD_CCtx* context, std::span<const std::uint8_t> input, bool end, std::vector<std::uint8_t>& output,
          Stream& dest) {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    for (;;) {
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const std::size_t left = checked(ZSTD_compressStream2(context, &out, &in, end ? ZSTD_e_end : ZSTD_e_continue));
        dest.writeExact(std::span<const std::uint8_t>(output.data(), out.pos));
        if (end ? left == 0 : in.pos == in.size) return;
    }
}

// Fills `piece` from source as far as it goes; fewer bytes only at its end.
std::size_t readPiece(Stream& source, std::span<std::uint8_t> piece) {
    std::size_t filled = 0;
    while (filled < piece.size()) {
        const std::size_t n = source.read(piece.subspan(filled));
        if (n == 0) break;
        filled += n;
    }
    return filled;
}

// A source of Stream::UnknownSize (a pipe, a folder's archive) is read until
// it ends; the chunks done are counted with no total.
void compressUntilEnd(Stream& source, Stream& dest, int compression, ProgressState& progress) {
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(0);
    progress.State.store(ProgressState::ChunkStage);
    const auto context = compressor(compression, true);
    std::vector<std::uint8_t> input(InputPieceBytes);
    std::vector<std::uint8_t> output(ZSTD_CStreamOutSize());
    std::int64_t done = 0;
    for (;;) {
        const std::size_t piece = readPiece(source, input);
        if (piece == 0) break;
        pump(context.get(), std::span<const std::uint8_t>(input.data(), piece), false, output, dest);
        done += static_cast<std::int64_t>(piece);
        progress.ChunksDone.store(
            static_cast<std::int32_t>(std::min<std::int64_t>(done / CompressChunkSize, INT32_MAX)));
        if (progress.cancelRequested()) throw EAESExitError();
        if (piece < input.size()) break;
    }
    pump(context.get(), {}, true, output, dest);
}

}  // namespace

void zstdCompress(Stream& source, Stream& dest, int compression, ProgressState& progress) {
    if (source.size() < 0) return compressUntilEnd(source, dest, compression, progress);
    const std::int64_t length = source.size() - source.position();
    const std::int64_t wholePieces = length / static_cast<std::int64_t>(CompressChunkSize);
    const ProgressScale scale(wholePieces);
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(scale(wholePieces));
    progress.State.store(ProgressState::ChunkStage);
    if (length <= OneCallBytes) {
        compressInOneCall(source, dest, compression, static_cast<std::size_t>(length));
        progress.ChunksDone.store(scale(wholePieces));
        return;
    }
    const auto context = compressor(compression, true);
    std::vector<std::uint8_t> input(InputPieceBytes);
    std::vector<std::uint8_t> output(ZSTD_CStreamOutSize());
    std::int64_t done = 0;
    while (done < length) {
        const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(length - done, InputPieceBytes));
        source.readExact(std::span(input.data(), piece));
        pump(context.get(), std::span<const std::uint8_t>(input.data(), piece), false, output, dest);
        done += static_cast<std::int64_t>(piece);
        progress.ChunksDone.store(scaledCount(scale, done / static_cast<std::int64_t>(CompressChunkSize)));
        if (progress.cancelRequested()) throw EAESExitError();
    }
    pump(context.get(), {}, true, output, dest);
}

}  // namespace kelvora::strong
