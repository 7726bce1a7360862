// kelvora-cli unlock - on a Kelvora 2 locked file: read from the pipe as it
// comes, restored beside or written to standard output byte for byte, every
// kind of damage refused with nothing left under the final name, and output
// that starts before the input has ended.

#include "core/io/MemoryStream.h"
#include "core/strong/Backend.h"
#include "core/strong/StrongFile.h"
#include "tests/support/CliSandbox.h"
#include "tests/support/Trees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string Password = "stream pass";
constexpr std::uint32_t ChunkSize = 1024;
constexpr std::size_t Stride = ChunkSize + strong::TagSize;
constexpr std::size_t HeaderBytes = strong::HeaderSizeV2;
constexpr std::size_t MetadataBytes = strong::MetadataSizeV2;
// The reader opens 512 chunks of 1 KiB a slot.
constexpr std::size_t SlotChunks = 512;

// A Kelvora 2 locked file of `content` with 1 KiB chunks and a cheap key
// derivation, made by the library as the lock command makes it.
std::string sealed(const std::string& content, int compression, const std::string& name = "report.txt") {
    MemoryStream source(std::vector<std::uint8_t>(content.begin(), content.end()));
    MemoryStream out;
    strong::LockRequest request;
    request.compression = compression;
    request.storedName = name;
    request.kdf = {64, 1};
    request.chunkSize = ChunkSize;
    ProgressState progress;
    strong::writeStrongBody(source, out, request, Password, progress);
    return {out.bytes().begin(), out.bytes().end()};
}

std::size_t chunksOf(const std::string& locked) {
    return (locked.size() - HeaderBytes + Stride - 1) / Stride;
}

bool lastChunkFull(const std::string& locked) {
    return (locked.size() - HeaderBytes) % Stride == 0;
}

// Content whose locked file ends in a full chunk after `chunks` chunks:
// stored, the plaintext stream's length is set directly; compressed, the
// length of incompressible content is moved until its zstd frame fits.
std::string contentFillingChunks(std::size_t chunks, int compression) {
    const std::size_t target = chunks * ChunkSize - MetadataBytes;
    std::size_t length = target;
    for (int attempt = 0; attempt < 40; ++attempt) {
        std::string content = noiseContent(length, 11);
        const std::string locked = sealed(content, compression);
        const std::size_t plain = locked.size() - HeaderBytes - chunksOf(locked) * strong::TagSize - MetadataBytes;
        if (plain == target) return content;
        length = length + target > plain ? length + target - plain : length - 1;
    }
    ADD_FAILURE() << "no content length fills " << chunks << " chunks at level " << compression;
    return {};
}

struct StreamBox : CliSandbox {
    std::string pw = passwordFile(Password + "\n");

    CliRun unlock(const std::string& locked, bool toStdout, const std::string& passwordFile = {}) const {
        std::vector<std::string> args = {"unlock", "--password-file", passwordFile.empty() ? pw : passwordFile};
        if (toStdout) args.emplace_back("--stdout");
        args.emplace_back("-");
        return run(args, CliInput{locked, std::nullopt});
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(StreamUnlock, GivesBackEveryByteBesideAndOnStandardOutput) {
    struct Size {
        const char* label;
        std::size_t chunks;  // 0: not filled to a chunk's end
        std::size_t bytes;
    };
    const Size sizes[] = {
        {"empty", 0, 0},
        {"one chunk", 0, 700},
        // Two whole slots: the input ends exactly where the second slot does.
        {"many chunks, the last one full", 2 * SlotChunks, 0},
    };
    for (const int compression : {0, 2}) {
        for (const Size& size : sizes) {
            const std::string content =
                size.chunks != 0 ? contentFillingChunks(size.chunks, compression) : noiseContent(size.bytes, 5);
            const std::string locked = sealed(content, compression);
            if (size.chunks != 0) {
                ASSERT_TRUE(lastChunkFull(locked));
                ASSERT_EQ(chunksOf(locked), size.chunks);
            } else {
                ASSERT_EQ(chunksOf(locked), 1U);
            }
            for (const bool toStdout : {false, true}) {
                SCOPED_TRACE(std::string(size.label) + ", level " + std::to_string(compression) +
                             (toStdout ? ", --stdout" : ", beside"));
                StreamBox box;
                const CliRun run = box.unlock(locked, toStdout);
                ASSERT_EQ(run.exitCode, 0) << run.err;
                if (toStdout) {
                    EXPECT_TRUE(run.out == content) << run.out.size() << " bytes out of " << content.size();
                    EXPECT_EQ(box.listing(), Names{});
                } else {
                    EXPECT_TRUE(box.read("report.txt") == content);
                    EXPECT_EQ(box.listing(), Names{"report.txt"});
                    EXPECT_EQ(fs::status(box.work() / "report.txt").permissions() & fs::perms::all,
                              fs::perms::owner_read | fs::perms::owner_write);
                }
                EXPECT_EQ(box.leftovers(), Names{});
            }
        }
    }
}

TEST(StreamUnlock, RefusesDamageAndLeavesNothingUnderTheName) {
    // Three slots and a bit: chunk 1537 is the last, 200 bytes long.
    const std::string content = noiseContent(3 * SlotChunks * ChunkSize - MetadataBytes + 200, 3);
    const std::string locked = sealed(content, 0);
    ASSERT_EQ(chunksOf(locked), 3 * SlotChunks + 1);
    const auto cutAt = [&](std::size_t length) { return locked.substr(0, length); };
    std::string flipped = locked;
    flipped[HeaderBytes + 700 * Stride + 99] ^= 0x20;
    StreamBox passwords;
    const std::string wrong = passwords.passwordFile("stream pasS\n");

    const struct {
        const char* label;
        std::string input;
        std::string errPart;
        bool wrongPassword = false;
    } rows[] = {
        {"cut inside the header", cutAt(60), "it ends inside its header"},
        {"cut right after the header", cutAt(HeaderBytes), "it ends right after its header"},
        {"cut inside a chunk", cutAt(HeaderBytes + 900 * Stride + 300),
         "part 901, where it ends, fails its authentication check"},
        {"cut at a chunk boundary", cutAt(HeaderBytes + 900 * Stride),
         "it ends early: the parts after part 900 are missing"},
        {"cut where a slot ends", cutAt(HeaderBytes + 2 * SlotChunks * Stride),
         "it ends early: the parts after part 1024 are missing"},
        {"cut 10 bytes into the last chunk", cutAt(HeaderBytes + 3 * SlotChunks * Stride + 10),
         "it ends early, inside part 1537"},
        {"bytes after the last chunk", locked + "trailing", "part 1537, where it ends, fails its authentication check"},
        {"a flipped byte", flipped, "part 701 fails its authentication check"},
        {"a wrong password", locked, "Password Error!", true},
    };
    for (const auto& row : rows) {
        for (const bool toStdout : {false, true}) {
            SCOPED_TRACE(std::string(row.label) + (toStdout ? ", --stdout" : ", beside"));
            StreamBox box;
            const CliRun run = box.unlock(row.input, toStdout, row.wrongPassword ? wrong : std::string());
            EXPECT_EQ(run.exitCode, row.wrongPassword ? 3 : 1) << run.err;
            EXPECT_TRUE(contains(run.err, row.errPart)) << run.err;
            EXPECT_EQ(box.listing(), Names{});
            EXPECT_EQ(box.leftovers(), Names{});
            // Standard output has had checked content only: a start of the
            // content, never the flipped byte.
            EXPECT_TRUE(run.out.size() <= content.size() && content.compare(0, run.out.size(), run.out) == 0)
                << run.out.size() << " bytes out";
        }
    }
}

TEST(StreamUnlock, WritesOutputBeforeTheInputHasEnded) {
    // A writer that sends half the locked file, then waits until output has
    // come out before it sends the rest: a reader that takes the whole input
    // before it writes (into a spool file) would never give any.
    StreamBox box;
    const std::string content = noiseContent(6 << 20, 9);
    box.write("locked.kvr", sealed(content, 0));
    box.write("content.bin", content);
    const std::string script =
        "CLI='" + std::string(KELVORA_CLI_PATH) + "'; PW='" + box.pw +
        "'; set -o pipefail\n"
        "feed() {\n"
        "  head -c 3145728 locked.kvr\n"
        "  for i in $(seq 600); do [ -s out.bin ] && break; sleep 0.05; done\n"
        "  [ -s out.bin ] || echo 'no output before the end of the input' >&2\n"
        "  tail -c +3145729 locked.kvr\n"
        "}\n"
        "feed | \"$CLI\" unlock --stdout --password-file \"$PW\" - > out.bin && cmp out.bin content.bin";
    const CliRun run = box.finish(box.start({"-c", script}, "/bin/bash"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "no output before the end")) << run.err;
    EXPECT_EQ(box.leftovers(), Names{});
}

TEST(StreamUnlock, RestoresALockedFolderFromThePipe) {
    StreamBox box;
    makeTree(box.work() / "Docs", {.files = 6, .sparseSize = 0, .special = false});
    const TreeDescription expected = describeTree(box.work() / "Docs");
    ASSERT_EQ(box.run({"lock", "--folders", "--encryption", "2", "--password-file", box.pw, "Docs"}).exitCode, 0);
    fs::rename(box.work() / "Docs", box.root() / "original");
    const std::string locked = box.read("Docs.kvr");
    fs::remove(box.work() / "Docs.kvr");

    const CliRun restored = box.unlock(locked, false);
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(describeTree(box.work() / "Docs"), expected);
    EXPECT_EQ(box.listing(), Names{"Docs"});
    fs::remove_all(box.work() / "Docs");

    // Cut before its end: no folder, no staging folder.
    const CliRun cut = box.unlock(locked.substr(0, locked.size() - 100), false);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(contains(cut.err, "the file is damaged")) << cut.err;
    EXPECT_EQ(box.listing(), Names{});
    EXPECT_EQ(box.leftovers(), Names{});
}

}  // namespace
}  // namespace kelvora::testing
