#include "core/strong/ZstdCodec.h"

#include "core/crypto/Compression.h"
#include "core/io/Errors.h"
#include "core/strong/StrongErrors.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace kelvora::strong {
namespace {

using crypto::CompressChunkSize;
using kelvora::ProgressState;

// Expanded output is handed on this many pieces of CompressChunkSize at a time.
constexpr std::size_t OutputPieces = 16;

struct DCtxFree {
    void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

std::int32_t scaledCount(const ProgressScale& scale, std::int64_t count) noexcept {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count >> scale.shift(), INT32_MAX));
}

}  // namespace

int zstdLevel(int compression) {
    switch (compression) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 9;
        default:
            throw ECompressionError();
    }
}

void zstdDecompress(Stream& source, Stream& dest, ProgressState& progress) {
    // A source read in order has no length to count against.
    const std::int64_t totalPieces =
        source.size() < 0 ? 0 : (source.size() - source.position()) / static_cast<std::int64_t>(CompressChunkSize);
    const ProgressScale scale(totalPieces);
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(scale(totalPieces));
    progress.State.store(ProgressState::ChunkStage);

    const std::unique_ptr<ZSTD_DCtx, DCtxFree> context(ZSTD_createDCtx());
    if (!context) throw EDecompressionError();
    std::vector<std::uint8_t> input(ZSTD_DStreamInSize());
    std::vector<std::uint8_t> output(OutputPieces * CompressChunkSize);
    ZSTD_inBuffer in{input.data(), 0, 0};
    std::int64_t piecesDone = 0;
    std::size_t left = 1;     // zstd's hint: 0 once the frame is complete
    bool outputFull = false;  // zstd may hold more output before it needs input
    while (left != 0) {
        if (in.pos == in.size && !outputFull) {
            in.size = source.read(input);
            in.pos = 0;
            if (in.size == 0) throw EDamaged("its compressed content is cut short");
        }
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        left = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(left)) throw EDamaged("its compressed content is not a valid zstd frame");
        outputFull = out.pos == out.size;
        for (std::size_t at = 0; at < out.pos; at += CompressChunkSize) {
            dest.writeExact(
                std::span<const std::uint8_t>(output.data() + at, std::min(CompressChunkSize, out.pos - at)));
            progress.ChunksDone.store(scaledCount(scale, ++piecesDone));
            if (progress.cancelRequested()) throw EAESExitError();
        }
    }
    // One frame and nothing after it: bytes there were never written by Kelvora.
    std::array<std::uint8_t, 1> extra{};
    if (in.pos != in.size || source.read(extra) != 0) throw EDamaged("it holds data after the end of its content");
}

}  // namespace kelvora::strong
