#include "core/crypto/Compression.h"

#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace kelvora::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Piece = static_cast<std::int64_t>(CompressChunkSize);

// Half text-like runs, half noise: both deflate's matching and its stored
// blocks get exercised, and the output is large enough to fill several 64 KiB
// buffers when the source is.
Bytes sampleData(std::size_t size, std::uint32_t seed = 7) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = (i / 4096) % 2 == 0 ? static_cast<std::uint8_t>("kelvora locks files "[i % 20])
                                      : static_cast<std::uint8_t>(random());
    }
    return data;
}

// The library's stream functions from bytes to bytes in memory, reporting to
// `watched` when the test looks at the progress, else to a fresh state.
Bytes compress(const Bytes& source, CompressionLevel level = CompressionLevel::Default,
               ProgressState* watched = nullptr) {
    ProgressState fresh;
    MemoryStream in(source);
    MemoryStream out;
    CompressFileStream(in, out, level, watched ? *watched : fresh);
    return out.takeBytes();
}

Bytes expand(const Bytes& zlibStream, InflateEngine engine = InflateEngine::Fast, ProgressState* watched = nullptr) {
    ProgressState fresh;
    MemoryStream in(zlibStream);
    MemoryStream out;
    DecompressFileStream(in, out, watched ? *watched : fresh, engine);
    return out.takeBytes();
}

// Every reading test runs on both decoders: the fast one must accept and
// refuse exactly what zlib does.
const InflateEngine engines[] = {InflateEngine::Fast, InflateEngine::Zlib};

std::string engineName(InflateEngine engine) {
    return engine == InflateEngine::Fast ? "fast inflate" : "zlib inflate";
}

// zlib's own one-shot deflate at a level: what a single-threaded writer makes.
Bytes zlibCompress(const Bytes& source, int level) {
    uLongf size = compressBound(static_cast<uLong>(source.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, source.data(), static_cast<uLong>(source.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// zlib's own one-shot inflate: proves a stream is a complete RFC 1950 stream
// without trusting our reader.
Bytes inflateWithZlib(const Bytes& zlibStream, std::size_t expectedSize) {
    Bytes out(expectedSize + 1);
    uLongf outSize = static_cast<uLongf>(out.size());
    const int result = uncompress(out.data(), &outSize, zlibStream.data(), static_cast<uLong>(zlibStream.size()));
    EXPECT_EQ(result, Z_OK);
    out.resize(outSize);
    return out;
}

// A stream over memory that calls a hook before every read, or accepts only
// a limited number of bytes for writing.
class ProbeStream final : public Stream {
public:
    explicit ProbeStream(Bytes bytes = {}) : inner_(std::move(bytes)) {}
    std::function<void()> beforeRead;
    std::int64_t writeLimit = INT64_MAX;

    std::size_t read(std::span<std::uint8_t> buffer) override {
        if (beforeRead) beforeRead();
        return inner_.read(buffer);
    }
    std::size_t write(std::span<const std::uint8_t> data) override {
        const auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, writeLimit - inner_.position()));
        return inner_.write(data.first(std::min(room, data.size())));
    }
    std::int64_t size() override { return inner_.size(); }
    std::int64_t position() override { return inner_.position(); }
    void seek(std::int64_t position) override { inner_.seek(position); }
    void setSize(std::int64_t newSize) override { inner_.setSize(newSize); }
    const Bytes& bytes() const { return inner_.bytes(); }

private:
    MemoryStream inner_;
};

std::uint32_t load32be(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

struct LevelCase {
    CompressionLevel level;
    std::uint8_t headerSecondByte;  // RFC 1950 FLG: FLEVEL 0, 2, 3 and a valid FCHECK
};
const LevelCase levels[] = {
    {CompressionLevel::Fastest, 0x01}, {CompressionLevel::Default, 0x9C}, {CompressionLevel::Max, 0xDA}};

const std::size_t boundarySizes[] = {0, 1, 16533, 16534, 16535, 3 * 16534, 3 * 16534 + 7, 250000};

TEST(Compression, RoundTripsAtEveryLevelAndPieceBoundary) {
    for (const auto& [level, flg] : levels) {
        for (std::size_t size : boundarySizes) {
            SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)) + ", size " + std::to_string(size));
            const Bytes source = sampleData(size);
            ProgressState progress;
            const Bytes packed = compress(source, level, &progress);
            EXPECT_EQ(progress.State.load(), ProgressState::ChunkStage);
            EXPECT_EQ(progress.ChunksTotal.load(), static_cast<std::int32_t>(size / CompressChunkSize));
            EXPECT_EQ(progress.ChunksDone.load(), progress.ChunksTotal.load());

            EXPECT_EQ(expand(packed), source);
            EXPECT_EQ(inflateWithZlib(packed, size), source);
        }
    }
}

Bytes randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random());
    return data;
}

// Noise that repeats every 3000 bytes: every byte value equally common, yet
// deflate shrinks it to a fraction. A writer that judged blocks by their byte
// counts alone would store it.
Bytes repeatedNoise(std::size_t size) {
    const Bytes unit = randomBytes(3000, 42);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = unit[i % unit.size()];
    return data;
}

TEST(Compression, BlocksOnEveryCoreMakeOneStandardStreamAsSmallAsZlibs) {
    constexpr std::size_t Block = 128 * 1024;  // the writer's block size
    const std::size_t sizes[] = {Block - 1, Block, Block + 1, 3 * Block + 17, 10 * Block};
    const struct {
        const char* kind;
        Bytes (*make)(std::size_t);
    } kinds[] = {
        {"mixed", [](std::size_t n) { return sampleData(n); }},
        {"random", [](std::size_t n) { return randomBytes(n, 9); }},
        {"repeated noise", repeatedNoise},
    };
    const int zlibLevels[] = {1, 6, 9};
    for (const auto& kind : kinds) {
        for (const std::size_t size : sizes) {
            const Bytes source = kind.make(size);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(std::string(kind.kind) + ", size " + std::to_string(size) + ", zlib level " +
                             std::to_string(zlibLevels[i]));
                const Bytes packed = compress(source, levels[i].level);
                EXPECT_EQ(inflateWithZlib(packed, size), source);
                for (const InflateEngine engine : engines)
                    EXPECT_EQ(expand(packed, engine), source) << engineName(engine);
                const Bytes reference = zlibCompress(source, zlibLevels[i]);
                // Each block boundary costs a few bytes of its own, which
                // only shows on output that is tiny for its input.
                const double blocks = static_cast<double>(size / Block + 1);
                EXPECT_LE(static_cast<double>(packed.size()),
                          1.01 * static_cast<double>(reference.size()) + 16 * blocks);
            }
        }
    }
}

TEST(Compression, WritesRfc1950HeaderAndAdlerTrailer) {
    for (const auto& [level, flg] : levels) {
        for (std::size_t size : {std::size_t{0}, std::size_t{16535}, std::size_t{250000}}) {
            const Bytes source = sampleData(size);
            const Bytes packed = compress(source, level);
            ASSERT_GE(packed.size(), 6u);
            EXPECT_EQ(packed[0], 0x78);  // deflate, 32 KiB window
            EXPECT_EQ(packed[1], flg);
            EXPECT_EQ((packed[0] * 256 + packed[1]) % 31, 0);
            const uLong expected = adler32(adler32(0, nullptr, 0), source.data(), static_cast<uInt>(source.size()));
            EXPECT_EQ(load32be(packed, packed.size() - 4), expected);
        }
    }
}

TEST(Compression, EmptySourceGivesCompleteStreamOfNothing) {
    const Bytes packed = compress({});
    EXPECT_EQ(packed, (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(Compression, ReadsFromSourcePositionAndWritesAtDestPosition) {
    const Bytes data = sampleData(20000);
    MemoryStream in(data);
    in.seek(100);
    MemoryStream out(Bytes{1, 2, 3});
    out.seek(3);
    ProgressState progress;
    CompressFileStream(in, out, CompressionLevel::Max, progress);

    const Bytes& written = out.bytes();
    ASSERT_GT(written.size(), 3u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), (Bytes{1, 2, 3}));
    MemoryStream packed(written);
    packed.seek(3);
    MemoryStream restored;
    DecompressFileStream(packed, restored, progress);
    EXPECT_EQ(restored.bytes(), Bytes(data.begin() + 100, data.end()));
}

// A cancel stops the pump after the whole piece during which it came, and
// the zlib stream is still finished: the output is a complete stream of
// exactly the pieces fed, however many blocks were on the helpers then. The
// last, shorter piece is not followed by a check.
TEST(Compression, CancelStopsAfterThePieceWithAFinishedStream) {
    const struct {
        const char* name;
        std::size_t size;
        CompressionLevel level;
        int cancelAtRead;  // 0: before the run
        bool stops;
        std::int32_t chunksDone;
        std::int32_t chunksTotal;
        std::size_t fedBytes;
    } rows[] = {
        {"pressed while the second piece is read", 5 * CompressChunkSize + 10, CompressionLevel::Default, 2, true, 2, 5,
         2 * CompressChunkSize},
        {"in a later block", 20 * CompressChunkSize, CompressionLevel::Max, 13, true, 13, 20, 13 * CompressChunkSize},
        {"before a source of only a remainder piece", 100, CompressionLevel::Fastest, 0, false, 0, 0, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes source = sampleData(row.size);
        ProbeStream in(source);
        ProgressState progress;
        if (row.cancelAtRead == 0) progress.requestCancel();
        int reads = 0;
        in.beforeRead = [&] {
            if (++reads == row.cancelAtRead) progress.requestCancel();
        };
        MemoryStream out;
        if (row.stops) {
            EXPECT_THROW(CompressFileStream(in, out, row.level, progress), EAESExitError);
        } else {
            EXPECT_NO_THROW(CompressFileStream(in, out, row.level, progress));
        }
        EXPECT_EQ(progress.ChunksDone.load(), row.chunksDone);
        EXPECT_EQ(progress.ChunksTotal.load(), row.chunksTotal);
        const Bytes fed(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(row.fedBytes));
        EXPECT_EQ(inflateWithZlib(out.bytes(), fed.size()), fed);
        EXPECT_EQ(expand(out.bytes()), fed);
    }
}

TEST(Compression, DestThatCannotTakeBufferRaisesWriteError) {
    const Bytes source = sampleData(300000, 99);  // mostly noise: output well past 64 KiB
    for (std::int64_t limit : {std::int64_t{0}, std::int64_t{70000}}) {
        MemoryStream in(source);
        ProbeStream out;
        out.writeLimit = limit;
        ProgressState progress;
        try {
            CompressFileStream(in, out, CompressionLevel::Fastest, progress);
            ADD_FAILURE() << "no error with limit " << limit;
        } catch (const EWriteError& error) {
            EXPECT_STREQ(error.what(), "Stream write error");
        }
    }
}

// zlib memory hooks that refuse the block compressors their state: on
// every thread, or only on the helpers (never on the thread that runs the
// test), which then fail inside a job.
struct RefusedMemory {
    bool onCallerToo = false;
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> refusedOnHelpers{0};

    static void* allocate(void* memory, unsigned items, unsigned size) {
        auto& self = *static_cast<RefusedMemory*>(memory);
        const bool onHelper = std::this_thread::get_id() != self.caller;
        if (onHelper) ++self.refusedOnHelpers;
        if (onHelper || self.onCallerToo) return nullptr;
        return std::calloc(items, size);
    }
    static void release(void*, void* address) { std::free(address); }
};

// A block compressor that fails, on a helper thread or on the caller,
// raises zlib's error out of CompressFileStream: no crash, no hang, and the
// output is no complete stream (no trailer follows a gap).
TEST(Compression, FailureInsideABlockCompressorReachesTheCaller) {
    const struct {
        const char* name;
        unsigned threads;
        std::size_t size;
        bool onCallerToo;
    } rows[] = {
        {"one helper refused", 1, 64 * 128 * 1024, false},
        {"three helpers refused", 3, 64 * 128 * 1024, false},
        {"every compressor refused, one block", 2, 1000, true},
        {"every compressor refused, many blocks", 2, 16 * 128 * 1024, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes source = sampleData(row.size);
        // Which thread takes which block is the scheduler's choice: a run
        // in which the caller happened to compress every block itself must
        // succeed, and is tried again until a helper has been refused.
        bool helperRefused = false;
        for (int attempt = 0; attempt < 20 && !helperRefused; ++attempt) {
            RefusedMemory memory;
            memory.onCallerToo = row.onCallerToo;
            DeflateWorkers workers;
            workers.threads = row.threads;
            workers.allocate = &RefusedMemory::allocate;
            workers.release = &RefusedMemory::release;
            workers.opaque = &memory;
            MemoryStream in(source);
            MemoryStream out;
            ProgressState progress;
            bool failed = false;
            try {
                CompressFileStream(in, out, CompressionLevel::Default, progress, workers);
            } catch (const ECompressionError& error) {
                failed = true;
                EXPECT_STREQ(error.what(), "Error");
            }
            helperRefused = memory.refusedOnHelpers > 0;
            if (!row.onCallerToo && !helperRefused) {
                EXPECT_FALSE(failed);
                EXPECT_EQ(inflateWithZlib(out.bytes(), source.size()), source);
                continue;
            }
            EXPECT_TRUE(failed);
            Bytes inflated(source.size() + 1);
            uLongf inflatedSize = static_cast<uLongf>(inflated.size());
            EXPECT_NE(
                uncompress(inflated.data(), &inflatedSize, out.bytes().data(), static_cast<uLong>(out.bytes().size())),
                Z_OK);
            if (row.onCallerToo) break;
        }
        if (!row.onCallerToo) {
            EXPECT_TRUE(helperRefused) << "no helper ever took a block";
        }
    }
}

TEST(Compression, HugeSourceKeepsChunkCountsInRange) {
    // A source of 16534 * 2^32 bytes (never read past its first piece) would
    // wrap a 32-bit total to 0; the count is scaled instead.
    class HugeZeros final : public Stream {
    public:
        std::size_t read(std::span<std::uint8_t> buffer) override {
            std::fill(buffer.begin(), buffer.end(), 0);
            return buffer.size();
        }
        std::size_t write(std::span<const std::uint8_t>) override { return 0; }
        std::int64_t size() override { return Piece << 32; }
        std::int64_t position() override { return 0; }
        void seek(std::int64_t) override {}
        void setSize(std::int64_t) override {}
    } source;
    ProgressState progress;
    progress.requestCancel();
    MemoryStream out;
    EXPECT_THROW(CompressFileStream(source, out, CompressionLevel::Fastest, progress), EAESExitError);
    EXPECT_GT(progress.ChunksTotal.load(), 1 << 29);
    EXPECT_GE(progress.ChunksDone.load(), 0);
    EXPECT_LT(progress.ChunksDone.load(), progress.ChunksTotal.load());
}

TEST(Decompression, CountsPiecesOfExpandedOutputWithFinalEmptyRead) {
    const struct {
        std::size_t size;
        std::int32_t pieces;
    } cases[] = {{0, 1},
                 {1, 2},
                 {16534, 2},
                 {16535, 3},
                 {3 * 16534, 4},
                 // around the decoder's buffer of 16 pieces
                 {16 * 16534, 17},
                 {16 * 16534 + 1, 18},
                 {40 * 16534 + 5, 42}};
    for (const auto& c : cases) {
        const Bytes source(c.size, 0x41);  // expands far past its compressed size
        ProgressState progress;
        EXPECT_EQ(expand(compress(source), InflateEngine::Fast, &progress), source);
        EXPECT_EQ(progress.State.load(), ProgressState::ChunkStage);
        EXPECT_EQ(progress.ChunksTotal.load(), 0) << c.size;
        EXPECT_EQ(progress.ChunksDone.load(), c.pieces) << c.size;
    }
}

// Each damaged stream is refused by both decoders with zlib's message. A
// byte flipped in the middle fails at every level; a stream cut anywhere
// before its last byte never passes for complete, whether the cut falls
// before the end marker or within the Adler-32.
TEST(Decompression, DamagedStreamsRaiseDecompressionError) {
    const Bytes good = compress(sampleData(100000), CompressionLevel::Default);
    const Bytes forCuts = compress(sampleData(200000), CompressionLevel::Max);
    auto damaged = [](Bytes bytes, const std::function<void(Bytes&)>& harm) {
        harm(bytes);
        return bytes;
    };
    auto flippedInTheMiddle = [&](CompressionLevel level) {
        return damaged(compress(sampleData(60000, 3), level), [](Bytes& b) { b[b.size() / 2] ^= 0x80; });
    };
    auto cut = [&](std::size_t keep) {
        return Bytes(forCuts.begin(), forCuts.begin() + static_cast<std::ptrdiff_t>(keep));
    };
    const struct {
        std::string fault;
        Bytes bytes;
    } cases[] = {
        {"byte flipped in the middle", damaged(good, [](Bytes& b) { b[b.size() / 2] ^= 0x10; })},
        {"wrong adler-32", damaged(good, [](Bytes& b) { b.back() ^= 0x01; })},
        {"header check broken", damaged(good, [](Bytes& b) { b[1] = 0x9D; })},
        {"not deflate", damaged(good, [](Bytes& b) { b[0] = 0x79; })},
        {"preset dictionary asked for", Bytes{0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}},
        {"not zlib at all", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0}},
        {"high bit flipped in the middle, fastest", flippedInTheMiddle(CompressionLevel::Fastest)},
        {"high bit flipped in the middle, default", flippedInTheMiddle(CompressionLevel::Default)},
        {"high bit flipped in the middle, max", flippedInTheMiddle(CompressionLevel::Max)},
        {"cut to nothing", cut(0)},
        {"cut after 1 byte", cut(1)},
        {"cut after the header", cut(2)},
        {"cut at a third", cut(forCuts.size() / 3)},
        {"cut before the adler-32", cut(forCuts.size() - 4)},
        {"cut inside the adler-32", cut(forCuts.size() - 1)},
    };
    for (const InflateEngine engine : engines) {
        for (const auto& c : cases) {
            try {
                expand(c.bytes, engine);
                ADD_FAILURE() << c.fault << ": no error from " << engineName(engine);
            } catch (const EDecompressionError& error) {
                EXPECT_STREQ(error.what(), "Error") << c.fault << ", " << engineName(engine);
            }
        }
    }
}

TEST(Decompression, StreamsOfSingleThreadedZlibDecodeOnBothEngines) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, std::size_t{3} << 20}) {
        const Bytes source = sampleData(size, 5);
        for (const int level : {1, 6, 9}) {
            const Bytes packed = zlibCompress(source, level);
            for (const InflateEngine engine : engines)
                EXPECT_EQ(expand(packed, engine), source)
                    << engineName(engine) << ", size " << size << ", level " << level;
        }
    }
}

TEST(Decompression, BothEnginesAgreeOnDamagedStreams) {
    // Random damage to real streams: the fast decoder fails exactly when zlib
    // does, and where both succeed they give the same bytes.
    const Bytes good = compress(sampleData(300000, 8), CompressionLevel::Default);
    std::mt19937 random(1234);
    for (int trial = 0; trial < 300; ++trial) {
        Bytes bytes = good;
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        std::optional<Bytes> results[2];
        for (int e = 0; e < 2; ++e) {
            try {
                results[e] = expand(bytes, engines[e]);
            } catch (const EDecompressionError&) {
            }
        }
        EXPECT_EQ(results[0], results[1]) << "trial " << trial;
    }
}

TEST(Decompression, StopsAtEndOfStreamAndIgnoresWhatFollows) {
    const Bytes source = sampleData(40000);
    const Bytes other = compress(sampleData(1000, 5));
    const Bytes garbage = sampleData(200000, 11);
    for (const Bytes* tail : {&other, &garbage}) {
        Bytes packed = compress(source);
        packed.insert(packed.end(), tail->begin(), tail->end());
        for (const InflateEngine engine : engines)
            EXPECT_EQ(expand(packed, engine), source) << engineName(engine);
    }
}

TEST(Decompression, CancelStopsAfterCurrentPiece) {
    const Bytes source = sampleData(5 * CompressChunkSize);
    ProbeStream in(compress(source));
    ProgressState progress;
    progress.requestCancel();
    ProbeStream out;
    EXPECT_THROW(DecompressFileStream(in, out, progress), EAESExitError);
    EXPECT_EQ(progress.ChunksDone.load(), 1);
    EXPECT_EQ(out.bytes(), Bytes(source.begin(), source.begin() + Piece));
}

}  // namespace
}  // namespace kelvora::crypto
