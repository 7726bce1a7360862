// What a Kelvora 2 header may ask of a reader: the Argon2id cost, the lanes
// and the chunk size, each accepted at its bound and refused one past it
// (with its CRCs written to match, so that the bound is what refuses), and
// the password keys a reader remembers between the files of a batch, which
// answer only for their own password, salt, cost and length.

#include "core/io/Errors.h"
#include "core/locked/Batch.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/KeyDerivation.h"
#include "core/strong/KeyWrap.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "core/strong/StrongFormat.h"
#include "tests/strong/IndependentStrong.h"
#include "tests/strong/StrongTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

using strong::KdfLimits;

// The default backend, except that Argon2id stands in: it fills its output
// with `fill`, or, without one, fails naming the cost it was asked for. It
// runs in the derivation's child process, so the test sees it only through
// what the derivation gives back.
class StandInDerivation final : public strong::Backend {
public:
    explicit StandInDerivation(std::optional<std::uint8_t> fill) : fill_(fill) {}
    const char* name() const noexcept override { return "stand-in"; }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t>,
                  std::span<const std::uint8_t, strong::SaltSize>, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        if (!fill_) {
            throw std::runtime_error("derivation asked for " + std::to_string(memoryKiB) + " KiB, " +
                                     std::to_string(passes) + " passes");
        }
        std::fill(out.begin(), out.end(), *fill_);
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        strong::defaultBackend().seal(box, plain, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        return strong::defaultBackend().open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override { strong::defaultBackend().randomBytes(out); }

private:
    std::optional<std::uint8_t> fill_;
};

// A derivation that never gives a key: any run of it says its cost.
const StandInDerivation& refusingDerivation() {
    static const StandInDerivation backend(std::nullopt);
    return backend;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

locked::BatchResult unlockBatch(const std::vector<std::filesystem::path>& files, const std::string& password,
                                const std::filesystem::path& temp) {
    locked::BatchJob job;
    job.WorkList = files;
    job.BatchPassword = password;
    job.settings.TempFilePath = temp.string();
    job.worker = locked::UnlockWorker;
    ProgressState progress;
    job.progress = &progress;
    return locked::BatchRunner::run(job);
}

// --- The cost, lanes and chunk size bounds ---------------------------------

enum class Field { Memory, Passes, Lanes, ChunkSize };

struct BoundCase {
    const char* name;
    Field field;
    std::uint32_t value;
    bool accepted;
    const char* refusal;  // the part of the message that names what was asked
};

constexpr std::uint32_t MaxU32 = std::numeric_limits<std::uint32_t>::max();

const BoundCase boundCases[] = {
    {"memory at its least", Field::Memory, KdfLimits::MinMemoryKiB, true, ""},
    {"memory below its least", Field::Memory, KdfLimits::MinMemoryKiB - 1, false, "Argon2id with 7 KiB, 1 passes"},
    {"memory at its most", Field::Memory, KdfLimits::MaxMemoryKiB, true, ""},
    {"memory past its most", Field::Memory, KdfLimits::MaxMemoryKiB + 1, false, "Argon2id with 4194305 KiB"},
    {"memory of 4 GiB words", Field::Memory, MaxU32, false, "Argon2id with 4294967295 KiB"},
    {"passes at their least", Field::Passes, KdfLimits::MinPasses, true, ""},
    {"no passes", Field::Passes, KdfLimits::MinPasses - 1, false, "Argon2id with 64 KiB, 0 passes"},
    {"passes at their most", Field::Passes, KdfLimits::MaxPasses, true, ""},
    {"passes past their most", Field::Passes, KdfLimits::MaxPasses + 1, false, "Argon2id with 64 KiB, 65 passes"},
    {"one lane", Field::Lanes, 1, true, ""},
    {"no lanes", Field::Lanes, 0, false, "64 KiB, 1 passes, 0 lanes"},
    {"two lanes", Field::Lanes, 2, false, "64 KiB, 1 passes, 2 lanes"},
    {"chunks at their least", Field::ChunkSize, strong::MinChunkSize, true, ""},
    {"chunks below their least", Field::ChunkSize, strong::MinChunkSize - 1, false, "chunks of 1023 bytes"},
    {"chunks at their most", Field::ChunkSize, strong::MaxChunkSize, true, ""},
    {"chunks past their most", Field::ChunkSize, strong::MaxChunkSize + 1, false, "chunks of 16777217 bytes"},
};

// A real version 2 file (64 KiB, one pass, 1 KiB chunks) with one field
// rewritten and both CRCs written to match: only the bound can refuse it.
std::string withField(Field field, std::uint32_t value) {
    static const std::string original = sealForTest(sampleContent(3000), "right", 0, "plan.doc");
    MemoryStream in(bytesOf(original));
    strong::Header header = strong::StrongReader(in, {0, in.size()}).header();
    switch (field) {
        case Field::Memory:
            header.kdfParams.memoryKiB = value;
            break;
        case Field::Passes:
            header.kdfParams.passes = value;
            break;
        case Field::Lanes:
            header.lanes = value;
            break;
        case Field::ChunkSize:
            header.chunkSize = value;
            break;
    }
    const strong::HeaderBytes bytes = header.serialize();
    std::string body = original;
    body.replace(0, bytes.size, std::string(bytes.data.begin(), bytes.data.begin() + bytes.size));
    return body;
}

// The reader takes a header at each bound to the key derivation, with the
// cost the header names, and refuses one past each before any derivation
// (the stand-in would say so) with a message naming what was asked.
TEST(StrongBounds, EachBoundIsAcceptedAndOnePastItRefusedBeforeAnyDerivation) {
    strong::forgetRememberedKeys();
    for (const BoundCase& bound : boundCases) {
        SCOPED_TRACE(bound.name);
        const std::string body = withField(bound.field, bound.value);
        MemoryStream in(bytesOf(body));
        if (!bound.accepted) {
            try {
                strong::StrongReader reader(in, {0, in.size()}, refusingDerivation());
                ADD_FAILURE() << "a header past a bound was read";
            } catch (const strong::EUnsupported& error) {
                const std::string message = error.what();
                EXPECT_TRUE(message.starts_with("the file was made by a newer Kelvora (")) << message;
                EXPECT_NE(message.find(bound.refusal), std::string::npos) << message;
            }
            continue;
        }
        strong::StrongReader reader(in, {0, in.size()}, refusingDerivation());
        const strong::Header& header = reader.header();
        EXPECT_EQ(header.kdfParams.memoryKiB, bound.field == Field::Memory ? bound.value : TestMemoryKiB);
        EXPECT_EQ(header.kdfParams.passes, bound.field == Field::Passes ? bound.value : TestPasses);
        EXPECT_EQ(header.chunkSize, bound.field == Field::ChunkSize ? bound.value : TestChunkSize);
        const strong::KdfParams& cost = header.kdfParams;
        try {
            reader.unlock("right");
            ADD_FAILURE() << "the stand-in derivation gave a key";
        } catch (const strong::EKdfTooCostly& error) {
            // This machine cannot spare the memory: refused as too costly,
            // which is not the header's fault, and said so.
            EXPECT_GT(cost.memoryKiB, strong::affordableKdfMemoryKiB());
            EXPECT_NE(std::string(error.what())
                          .find("its key derivation asks for " + std::to_string(cost.memoryKiB / 1024) + " MiB"),
                      std::string::npos)
                << error.what();
        } catch (const kelvora::Exception& error) {
            EXPECT_EQ(std::string(error.what()), "derivation asked for " + std::to_string(cost.memoryKiB) + " KiB, " +
                                                     std::to_string(cost.passes) + " passes");
        }
    }
}

// Through a real unlock batch: a header one past a bound ends it with that
// message, names the file and leaves nothing but the file behind.
TEST(StrongBounds, ABatchRefusesAHeaderPastABoundAndWritesNothing) {
    for (const BoundCase& bound : boundCases) {
        if (bound.accepted) continue;
        SCOPED_TRACE(bound.name);
        TempDir dir;
        TempDir temp;
        const std::filesystem::path locked = dir / "plan.kvr";
        writeBytes(locked, bytesOf(withField(bound.field, bound.value)));
        const locked::BatchResult result = unlockBatch({locked}, "right", temp.path());
        EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Failed);
        EXPECT_EQ(result.failedFile, locked);
        EXPECT_NE(result.message.find("made by a newer Kelvora"), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(bound.refusal), std::string::npos) << result.message;
        EXPECT_TRUE(result.outputs.empty());
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::filesystem::path>{"plan.kvr"});
        EXPECT_TRUE(filesIn(temp.path()).empty());
    }
}

// Files written at the bounds a test can afford open whole: the least
// memory, the most passes (of the least memory), the least and the most
// chunk size.
TEST(StrongBounds, FilesWrittenAtTheBoundsOpen) {
    struct Written {
        const char* name;
        strong::KdfParams cost;
        std::uint32_t chunkSize;
    };
    const Written cases[] = {
        {"least memory and passes", {KdfLimits::MinMemoryKiB, KdfLimits::MinPasses}, TestChunkSize},
        {"most passes", {KdfLimits::MinMemoryKiB, KdfLimits::MaxPasses}, TestChunkSize},
        {"least chunks", {TestMemoryKiB, TestPasses}, strong::MinChunkSize},
        {"most chunks", {TestMemoryKiB, TestPasses}, strong::MaxChunkSize},
    };
    const std::string content = sampleContent(5000);
    for (const Written& written : cases) {
        SCOPED_TRACE(written.name);
        MemoryStream source(bytesOf(content));
        MemoryStream body;
        strong::LockRequest request;
        request.storedName = "plan.doc";
        request.kdf = written.cost;
        request.chunkSize = written.chunkSize;
        ProgressState progress;
        strong::writeStrongBody(source, body, request, "right", progress);

        TempDir dir;
        TempDir temp;
        writeBytes(dir / "plan.kvr", body.bytes());
        const locked::BatchResult result = unlockBatch({dir / "plan.kvr"}, "right", temp.path());
        ASSERT_EQ(result.outcome, locked::BatchResult::Outcome::Finished) << result.message;
        EXPECT_EQ(textOf(readByteVector(dir / "plan.doc")), content);
    }
}

// The machine's own limit: a cost the format allows but this machine cannot
// spare is refused before anything starts, naming the cost.
TEST(StrongBounds, ACostBeyondWhatTheMachineCanSpareIsRefused) {
    EXPECT_NO_THROW(strong::checkKdfCost({KdfLimits::MaxMemoryKiB, 3}, KdfLimits::MaxMemoryKiB));
    EXPECT_NO_THROW(strong::checkKdfCost({KdfLimits::MinMemoryKiB, 1}, KdfLimits::MinMemoryKiB));
    try {
        strong::checkKdfCost({KdfLimits::MaxMemoryKiB, 3}, KdfLimits::MaxMemoryKiB - 1);
        ADD_FAILURE() << "a cost one KiB past the machine's share passed";
    } catch (const strong::EKdfTooCostly& error) {
        EXPECT_EQ(std::string(error.what()),
                  "its key derivation asks for 4096 MiB of memory (3 passes), more than the 4095 MiB this machine "
                  "can spare (half of its memory)");
    }
    EXPECT_GE(strong::affordableKdfMemoryKiB(), std::uint64_t{KdfLimits::MinMemoryKiB});
}

// --- The remembered password keys ------------------------------------------

const strong::Salt saltA = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const strong::KdfParams costA{TestMemoryKiB, TestPasses};

std::vector<std::uint8_t> remembered(std::size_t length, std::uint8_t fill) {
    return std::vector<std::uint8_t>(length, fill);
}

// One entry, remembered for "pw", saltA, costA and 32 bytes; every query
// that differs in any of the four derives (the stand-in's bytes) instead.
TEST(StrongRememberedKeys, AnEntryAnswersOnlyForItsPasswordSaltCostAndLength) {
    strong::forgetRememberedKeys();
    const std::vector<std::uint8_t> entry = remembered(32, 0x11);
    strong::rememberStretched(entry, "pw", saltA, costA);

    strong::Salt otherSalt = saltA;
    otherSalt[15] ^= 1;
    struct Query {
        const char* name;
        std::string password;
        strong::Salt salt;
        strong::KdfParams cost;
        std::size_t length;
    };
    const Query others[] = {
        {"same salt, another password", "pX", saltA, costA, 32},
        {"a longer password", "pw2", saltA, costA, 32},
        {"a shorter password", "p", saltA, costA, 32},
        {"the password and a zero byte", std::string("pw\0", 3), saltA, costA, 32},
        {"another salt", "pw", otherSalt, costA, 32},
        {"more memory", "pw", saltA, {costA.memoryKiB * 2, costA.passes}, 32},
        {"more passes", "pw", saltA, {costA.memoryKiB, costA.passes + 1}, 32},
        {"a longer output", "pw", saltA, costA, 64},
        {"a shorter output", "pw", saltA, costA, 16},
    };
    const StandInDerivation fresh(0x22);
    for (const Query& query : others) {
        SCOPED_TRACE(query.name);
        std::vector<std::uint8_t> out(query.length, 0);
        EXPECT_FALSE(strong::rememberedOrStretched(out, query.password, query.salt, query.cost, fresh));
        EXPECT_EQ(out, remembered(query.length, 0x22));
    }
    std::vector<std::uint8_t> out(32, 0);
    EXPECT_TRUE(strong::rememberedOrStretched(out, "pw", saltA, costA, refusingDerivation()));
    EXPECT_EQ(out, entry);

    strong::forgetRememberedKeys();
    const StandInDerivation other(0x33);
    EXPECT_FALSE(strong::rememberedOrStretched(out, "pw", saltA, costA, other)) << "forgotten";
    EXPECT_EQ(out, remembered(32, 0x33));
}

// Two entries of one salt and cost, for two passwords, and entries of each
// output length: each answers for its own alone, and forgetting wipes all.
TEST(StrongRememberedKeys, EntriesOfOneSaltKeepTheirPasswordsAndLengthsApart) {
    strong::forgetRememberedKeys();
    strong::rememberStretched(remembered(32, 0xA1), "first", saltA, costA);
    strong::rememberStretched(remembered(32, 0xB2), "second", saltA, costA);
    strong::rememberStretched(remembered(64, 0xC3), "first", saltA, costA);
    // Remembering again for the same four keeps the first output.
    strong::rememberStretched(remembered(32, 0xEE), "first", saltA, costA);

    std::vector<std::uint8_t> out32(32), out64(64);
    EXPECT_TRUE(strong::rememberedOrStretched(out32, "first", saltA, costA, refusingDerivation()));
    EXPECT_EQ(out32, remembered(32, 0xA1));
    EXPECT_TRUE(strong::rememberedOrStretched(out32, "second", saltA, costA, refusingDerivation()));
    EXPECT_EQ(out32, remembered(32, 0xB2));
    EXPECT_TRUE(strong::rememberedOrStretched(out64, "first", saltA, costA, refusingDerivation()));
    EXPECT_EQ(out64, remembered(64, 0xC3));
    const StandInDerivation fresh(0x44);
    EXPECT_FALSE(strong::rememberedOrStretched(out64, "second", saltA, costA, fresh));
    EXPECT_EQ(out64, remembered(64, 0x44));

    strong::forgetRememberedKeys();
    for (const char* password : {"first", "second"}) {
        SCOPED_TRACE(password);
        EXPECT_FALSE(strong::rememberedOrStretched(out32, password, saltA, costA, fresh));
        EXPECT_FALSE(strong::rememberedOrStretched(out64, password, saltA, costA, fresh));
    }
}

// One unlock batch, two files of one salt and cost but sealed under two
// passwords: the key the first one's password opened is not used for the
// second, which is a wrong password, and nothing of it is written. In both
// format versions (version 1's key check, version 2's wrapped key).
TEST(StrongRememberedKeys, ABatchDoesNotOpenASecondFileOfTheSameSaltWithTheFirstsKey) {
    for (const int version : {1, 2}) {
        SCOPED_TRACE(version);
        strong::forgetRememberedKeys();
        IndependentParams params;
        params.version = version;
        const std::string mine = independentSeal("mine", "mine.txt", 0, "right", params);
        params.fileKey = "another file key, also 32 bytes.";
        const std::string theirs = independentSeal("theirs", "theirs.txt", 0, "other", params);
        ASSERT_EQ(mine.substr(28, 16), theirs.substr(28, 16)) << "one salt";

        TempDir dir;
        TempDir temp;
        writeBytes(dir / "a.kvr", bytesOf(mine));
        writeBytes(dir / "b.kvr", bytesOf(theirs));
        // Each restores beside itself: a.kvr to a.txt, b.kvr to b.txt.
        const locked::BatchResult result = unlockBatch({dir / "a.kvr", dir / "b.kvr"}, "right", temp.path());
        EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::WrongPassword) << result.message;
        EXPECT_EQ(result.failedFile, dir / "b.kvr");
        EXPECT_EQ(result.outputs, std::vector<std::filesystem::path>{dir / "a.txt"});
        EXPECT_EQ(textOf(readByteVector(dir / "a.txt")), "mine");
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::filesystem::path>{"a.kvr", "a.txt", "b.kvr"}));
        EXPECT_TRUE(filesIn(temp.path()).empty());

        // The other way round, the other password first: the same.
        std::filesystem::remove(dir / "a.txt");
        const locked::BatchResult reversed = unlockBatch({dir / "b.kvr", dir / "a.kvr"}, "other", temp.path());
        EXPECT_EQ(reversed.outcome, locked::BatchResult::Outcome::WrongPassword) << reversed.message;
        EXPECT_EQ(reversed.failedFile, dir / "a.kvr");
        EXPECT_EQ(textOf(readByteVector(dir / "b.txt")), "theirs");
        EXPECT_EQ(filesIn(dir.path()), (std::vector<std::filesystem::path>{"a.kvr", "b.kvr", "b.txt"}));
    }
    strong::forgetRememberedKeys();
}

}  // namespace
}  // namespace kelvora::testing
