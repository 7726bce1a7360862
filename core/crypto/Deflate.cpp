#include "core/crypto/Compression.h"

#include "core/io/Errors.h"
#include "core/io/WorkerPool.h"

#include <zlib.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One standard zlib stream (RFC 1950) made on every core, the way pigz makes
// one: the input is cut into blocks, each block is deflated on its own with
// the 32 KiB before it as its dictionary, ended on a byte boundary, and the
// pieces are written in order behind one header, followed by the Adler-32 of
// the whole input combined from the blocks' own.

namespace kelvora::crypto {
namespace {

constexpr std::size_t BlockBytes = 128 * 1024;
constexpr std::size_t WindowBytes = 32 * 1024;   // deflate's largest distance, RFC 1951 section 3.2.5
constexpr std::size_t StoredPieceBytes = 65535;  // a stored block's LEN is 16 bits
constexpr std::size_t StoredHeaderBytes = 5;     // BFINAL/BTYPE byte, LEN, NLEN

int zlibLevel(CompressionLevel level) {
    switch (level) {
        case CompressionLevel::Fastest:
            return 1;
        case CompressionLevel::Default:
            return 6;  // what Z_DEFAULT_COMPRESSION stands for
        case CompressionLevel::Max:
            return 9;
    }
    throw ECompressionError();
}

// The two header bytes deflateInit2 writes for `level` with a 32 KiB window
// (RFC 1950 section 2.2: FLEVEL from the level, FCHECK making it divisible by 31).
std::array<std::uint8_t, 2> zlibHeader(int level) {
    const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8 | flevel << 6;
    header += 31 - header % 31;
    return {static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
}

std::uint32_t load32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t load64(const std::uint8_t* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A block whose bytes are spread almost evenly (order-0 entropy near 8 bits)
// and that repeats almost nothing from itself or its window cannot shrink by
// more than a fraction of a percent; deflate at levels 6 and 9 would spend
// its longest searches finding that out. Such a block is stored instead.
class IncompressibleProbe {
public:
    bool looksIncompressible(std::span<const std::uint8_t> window, std::span<const std::uint8_t> data) {
        if (data.size() < 4096) return false;
        if (entropyBits(data) < MinEntropyBits) return false;
        return repeatedBytes(window, data) * RepeatDivisor < data.size();
    }

private:
    static constexpr double MinEntropyBits = 7.97;
    static constexpr std::size_t RepeatDivisor = 128;
    static constexpr int HashBits = 14;

    static double entropyBits(std::span<const std::uint8_t> data) {
        // Four tables so that runs of one byte do not serialise on one counter.
        std::array<std::array<std::uint32_t, 256>, 4> counts{};
        std::size_t i = 0;
        for (; i + 4 <= data.size(); i += 4) {
            ++counts[0][data[i]];
            ++counts[1][data[i + 1]];
            ++counts[2][data[i + 2]];
            ++counts[3][data[i + 3]];
        }
        for (; i < data.size(); ++i)
            ++counts[0][data[i]];
        double bits = 0;
        const double n = static_cast<double>(data.size());
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t c = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
            if (c != 0) bits -= c / n * std::log2(c / n);
        }
        return bits;
    }

    // Bytes covered by repeats of 8 or more bytes at most 32 KiB back, found
    // greedily with one candidate per hash of 4 bytes. The scan speeds up
    // while it finds nothing, as LZ4's does (one more byte of stride for every
    // 64 misses), and falls back to every byte after a hit; a hit is followed
    // to its end, so repeated content shows at its full size however sparse
    // the scan was when it got there.
    std::size_t repeatedBytes(std::span<const std::uint8_t> window, std::span<const std::uint8_t> data) {
        // window and data are one contiguous buffer (see Block).
        const std::uint8_t* base = window.data();
        const std::size_t start = window.size();
        const std::size_t end = start + data.size();
        table_.assign(std::size_t{1} << HashBits, 0);
        std::size_t repeated = 0;
        std::size_t misses = 0;
        for (std::size_t i = 0; i + 8 <= end;) {
            const std::uint32_t h = (load32(base + i) * 2654435761u) >> (32 - HashBits);
            const std::size_t candidate = table_[h];
            table_[h] = static_cast<std::uint32_t>(i + 1);
            if (i >= start && candidate != 0 && i - (candidate - 1) <= WindowBytes &&
                load64(base + candidate - 1) == load64(base + i)) {
                std::size_t length = 8;
                while (i + length < end && base[candidate - 1 + length] == base[i + length])
                    ++length;
                repeated += length;
                i += length;
                misses = 0;
                continue;
            }
            i += 1 + (misses++ >> 6);
        }
        return repeated;
    }

    std::vector<std::uint32_t> table_;
};

// One block of input and, once compressed, its raw deflate data.
struct Block {
    std::vector<std::uint8_t> input;  // the window (up to 32 KiB) followed by the block's own bytes
    std::size_t windowLength = 0;
    bool last = false;
    std::vector<std::uint8_t> output;
    std::size_t outputLength = 0;
    uLong adler = 1;
    WorkerPool::Batch compressed;  // the one job that compresses it

    std::span<const std::uint8_t> window() const { return {input.data(), windowLength}; }
    std::span<const std::uint8_t> data() const { return std::span(input).subspan(windowLength); }
};

// Deflates blocks, one at a time: a job takes an idle one for its block.
class BlockCompressor {
public:
    BlockCompressor(int level, const DeflateWorkers& memory) {
        zlib_.zalloc = memory.allocate;
        zlib_.zfree = memory.release;
        zlib_.opaque = memory.opaque;
        // Negative window bits: raw deflate, the wrapper is written once for all blocks.
        if (deflateInit2(&zlib_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw ECompressionError();
    }
    ~BlockCompressor() { deflateEnd(&zlib_); }
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    void compress(Block& block) {
        const std::span<const std::uint8_t> data = block.data();
        block.adler = adler32_z(1, data.data(), data.size());
        if (probe_.looksIncompressible(block.window(), data) || !deflateBlock(block) ||
            block.outputLength > storedSize(block)) {
            store(block);
        }
    }

private:
    static std::size_t storedSize(const Block& block) {
        const std::size_t n = block.data().size();
        const std::size_t pieces = std::max<std::size_t>((n + StoredPieceBytes - 1) / StoredPieceBytes, 1);
        return n + pieces * StoredHeaderBytes;
    }

    // Stored blocks (RFC 1951 section 3.2.4); the block starts on a byte
    // boundary, so the three header bits take a byte of their own.
    static void store(Block& block) {
        const std::span<const std::uint8_t> data = block.data();
        block.output.resize(storedSize(block));
        std::uint8_t* out = block.output.data();
        std::size_t done = 0;
        do {
            const std::size_t n = std::min(StoredPieceBytes, data.size() - done);
            const bool final = block.last && done + n == data.size();
            *out++ = final ? 1 : 0;
            *out++ = static_cast<std::uint8_t>(n);
            *out++ = static_cast<std::uint8_t>(n >> 8);
            *out++ = static_cast<std::uint8_t>(~n);
            *out++ = static_cast<std::uint8_t>(~n >> 8);
            std::memcpy(out, data.data() + done, n);
            out += n;
            done += n;
        } while (done < data.size());
        block.outputLength = static_cast<std::size_t>(out - block.output.data());
        // A non-final empty block needs no bytes at all.
        if (data.empty() && !block.last) block.outputLength = 0;
    }

    // Raw deflate of the block after its window. A final block ends the
    // deflate data; any other ends on a byte boundary without closing it, as
    // pigz does: the block is closed with Z_BLOCK and padded with empty
    // static blocks of 10 bits, or with a sync flush's empty stored block
    // when the pending bit count is odd. Returns false when the output would
    // not even fit the stored form.
    bool deflateBlock(Block& block) {
        const std::span<const std::uint8_t> data = block.data();
        if (deflateReset(&zlib_) != Z_OK) throw ECompressionError();
        if (block.windowLength > 0 &&
            deflateSetDictionary(&zlib_, block.input.data(), static_cast<uInt>(block.windowLength)) != Z_OK) {
            throw ECompressionError();
        }
        block.output.resize(storedSize(block) + 64);
        zlib_.next_in = const_cast<Bytef*>(data.data());  // zlib never writes through next_in
        zlib_.avail_in = static_cast<uInt>(data.size());
        zlib_.next_out = block.output.data();
        zlib_.avail_out = static_cast<uInt>(block.output.size());
        if (block.last) {
            if (!run(Z_FINISH, Z_STREAM_END)) return false;
        } else {
            if (!run(Z_BLOCK, Z_OK)) return false;
            int bits = 0;
            deflatePending(&zlib_, nullptr, &bits);
            if ((bits & 1) != 0) {
                if (!run(Z_SYNC_FLUSH, Z_OK)) return false;
            } else if ((bits & 7) != 0) {
                do {
                    if (deflatePrime(&zlib_, 10, 2) != Z_OK) throw ECompressionError();
                    deflatePending(&zlib_, nullptr, &bits);
                } while ((bits & 7) != 0);
                if (!run(Z_BLOCK, Z_OK)) return false;
            }
        }
        block.outputLength = block.output.size() - zlib_.avail_out;
        return true;
    }

    // One deflate call that must consume everything; false when the output
    // buffer filled up first.
    bool run(int flush, int expected) {
        const int result = deflate(&zlib_, flush);
        if (zlib_.avail_out == 0) return false;
        if (result != expected && !(result == Z_BUF_ERROR && flush != Z_FINISH)) throw ECompressionError();
        return zlib_.avail_in == 0;
    }

    z_stream zlib_{};
    IncompressibleProbe probe_;
};

}  // namespace

unsigned DeflateWorkers::coreCount() noexcept {
    const unsigned cores = std::thread::hardware_concurrency();
    // A single core gains nothing from a helper: the caller compresses.
    return cores <= 1 ? 0 : std::min(cores, 16u);
}

// Write-only stream that cuts its input into blocks and deflates them on a
// WorkerPool; the zlib stream is written to dest in order, a block once
// every block before it is out. The caller that waits for the oldest block
// compresses a queued one meanwhile, and submits nothing until it is done:
// enough blocks are kept in flight that the helpers do not run dry in that
// time (with two helpers, 6 in flight left a core idle for milliseconds at
// a time; 12 do not).
class ParallelDeflater {
public:
    ParallelDeflater(Stream& dest, CompressionLevel level, const DeflateWorkers& workers)
        : dest_(dest),
          level_(zlibLevel(level)),
          memory_(workers),
          maxInFlight_(4 * std::max(workers.threads, 1u) + 4),
          pool_(maxInFlight_, workers.threads) {}
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // The jobs work on the blocks and compressors: they end first.
    ~ParallelDeflater() { pool_.cancel(); }

    void write(std::span<const std::uint8_t> data) {
        if (failure_) std::rethrow_exception(failure_);
        while (!data.empty()) {
            if (!filling_) filling_ = newBlock();
            const std::size_t room = filling_->windowLength + BlockBytes - filling_->input.size();
            const std::size_t n = std::min(room, data.size());
            filling_->input.insert(filling_->input.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
            data = data.subspan(n);
            if (n == room) submit(false);
        }
    }

    // Ends the zlib stream: the last block, every block still in flight, and
    // the Adler-32 trailer. Runs once. After a block failed, the stream has
    // a gap: it raises that failure again and writes nothing more.
    void finish() {
        if (failure_) std::rethrow_exception(failure_);
        if (finished_) return;
        finished_ = true;
        if (!filling_) filling_ = newBlock();
        submit(true);
        while (!inFlight_.empty())
            writeOldest();
        const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler_ >> 24),
                                         static_cast<std::uint8_t>(adler_ >> 16),
                                         static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
        dest_.writeExact(trailer);
    }

private:
    std::unique_ptr<Block> newBlock() {
        std::unique_ptr<Block> block;
        if (!spare_.empty()) {
            block = std::move(spare_.back());
            spare_.pop_back();
            block->input.clear();
            block->last = false;
        } else {
            block = std::make_unique<Block>();
            block->input.reserve(WindowBytes + BlockBytes);
        }
        block->input.insert(block->input.end(), window_.begin(), window_.end());
        block->windowLength = window_.size();
        return block;
    }

    // Hands the filled block to the pool. A stream of one block is
    // compressed by the caller in finish(): small files start no thread.
    void submit(bool last) {
        std::unique_ptr<Block> block = std::move(filling_);
        block->last = last;
        const std::size_t keep = std::min(WindowBytes, block->input.size());
        window_.assign(block->input.end() - static_cast<std::ptrdiff_t>(keep), block->input.end());
        pool_.post(block->compressed, {&compressJob, this, block.get()});
        inFlight_.push_back(std::move(block));
        while (inFlight_.size() >= maxInFlight_ ||
               (!inFlight_.empty() && pool_.finished(inFlight_.front()->compressed))) {
            writeOldest();
        }
    }

    static void compressJob(void* deflater, void* block, std::size_t) {
        static_cast<ParallelDeflater*>(deflater)->compress(*static_cast<Block*>(block));
    }

    // Runs on a helper or on the waiting caller, with a compressor no other
    // job is using.
    void compress(Block& block) {
        std::unique_ptr<BlockCompressor> compressor;
        {
            const std::lock_guard lock(idleMutex_);
            if (!idle_.empty()) {
                compressor = std::move(idle_.back());
                idle_.pop_back();
            }
        }
        if (!compressor) compressor = std::make_unique<BlockCompressor>(level_, memory_);
        compressor->compress(block);
        const std::lock_guard lock(idleMutex_);
        idle_.push_back(std::move(compressor));
    }

    void writeOldest() {
        std::unique_ptr<Block> block = std::move(inFlight_.front());
        inFlight_.pop_front();
        try {
            pool_.wait(block->compressed);
        } catch (...) {
            failure_ = std::current_exception();
            throw;
        }
        if (!headerWritten_) {
            dest_.writeExact(zlibHeader(level_));
            headerWritten_ = true;
        }
        dest_.writeExact(std::span<const std::uint8_t>(block->output.data(), block->outputLength));
        adler_ = adler32_combine(adler_, block->adler, static_cast<z_off_t>(block->data().size()));
        spare_.push_back(std::move(block));
    }

    Stream& dest_;
    int level_;
    DeflateWorkers memory_;
    std::size_t maxInFlight_;
    std::vector<std::uint8_t> window_;
    std::unique_ptr<Block> filling_;
    std::deque<std::unique_ptr<Block>> inFlight_;  // submitted, in stream order
    std::vector<std::unique_ptr<Block>> spare_;
    uLong adler_ = 1;
    bool headerWritten_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;  // of a block: the stream cannot go on

    std::mutex idleMutex_;
    std::vector<std::unique_ptr<BlockCompressor>> idle_;
    WorkerPool pool_;
};

namespace {

// Chunk counts are 32-bit; a source beyond 16534 * 2^31 bytes is counted in
// coarser units so that the bar still runs from 0 to 100 %.
std::int32_t scaledCount(const ProgressScale& scale, std::int64_t count) noexcept {
    return static_cast<std::int32_t>(std::min<std::int64_t>(count >> scale.shift(), INT32_MAX));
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

// A source whose length is not known (a pipe, a folder's archive) is read
// until it ends; the chunks done are counted with no total.
void pumpUntilEnd(Stream& source, ParallelDeflater& compressor, ProgressState& progress) {
    progress.ChunksDone.store(0);
    progress.ChunksTotal.store(0);
    progress.State.store(ProgressState::ChunkStage);
    std::vector<std::uint8_t> piece(CompressChunkSize);
    std::int64_t pieces = 0;
    for (;;) {
        const std::size_t n = readPiece(source, piece);
        if (n > 0) compressor.write(std::span<const std::uint8_t>(piece.data(), n));
        if (n < piece.size()) break;
        ++pieces;
        progress.ChunksDone.store(static_cast<std::int32_t>(std::min<std::int64_t>(pieces, INT32_MAX)));
        if (progress.cancelRequested()) throw EAESExitError();
    }
}

void pumpIntoCompressor(Stream& source, ParallelDeflater& compressor, ProgressState& progress) {
    if (source.size() < 0) return pumpUntilEnd(source, compressor, progress);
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
    CompressFileStream(source, dest, level, progress, DeflateWorkers{});
}

void CompressFileStream(Stream& source, Stream& dest, CompressionLevel level, ProgressState& progress,
                        const DeflateWorkers& workers) {
    ParallelDeflater compressor(dest, level, workers);
    try {
        pumpIntoCompressor(source, compressor, progress);
    } catch (...) {
        // A cancelled run, or one whose source or destination failed, still
        // leaves a finished zlib stream of the data fed so far; after a
        // failed block finish() raises that failure again and writes
        // nothing. The exception in flight is the one reported.
        try {
            compressor.finish();
        } catch (const std::exception&) {
        }
        throw;
    }
    compressor.finish();
}

}  // namespace kelvora::crypto
