// Every way a Kelvora 2 file can be damaged, in both versions and in
// version 2's wrapped file key, run through the unlock worker of a real
// batch: each is refused with its own message and leaves nothing but the
// locked file in its folder.

#include "core/io/Errors.h"
#include "core/locked/Batch.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/ChunkStreams.h"
#include "core/strong/StrongFormat.h"
#include "tests/strong/IndependentStrong.h"
#include "tests/strong/StrongTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

constexpr std::size_t Box = TestChunkSize + strong::TagSize;

// 5000 bytes stored plain: with the metadata record 5258 bytes of plaintext
// (5257 in version 1), so five full chunks and a short last one. Version 2
// as Kelvora writes it; version 1 from the document's writer.
const std::string& original(int version) {
    static const std::string v2 = sealForTest(sampleContent(5000), "right", 0, "plan.doc");
    static const std::string v1 = [] {
        IndependentParams params;
        params.version = 1;
        return independentSeal(sampleContent(5000), "plan.doc", 0, "right", params);
    }();
    return version == 1 ? v1 : v2;
}

std::string flip(std::string body, std::size_t at) {
    body[at] = static_cast<char>(body[at] ^ 0x04);
    return body;
}

void storeCrc(std::string& body, std::size_t at) {
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(at)));
    for (int i = 0; i < 4; ++i)
        body[at + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

// A header change made on purpose, with its CRC-32s written to match. A
// random field (salt, nonce, wrapped key) holds `value` already once in 256
// files: it then gets another value, so that the file always changes.
std::string rewritten(std::string body, std::size_t at, char value) {
    body[at] = body[at] == value ? static_cast<char>(value + 1) : value;
    storeCrc(body, 76);
    if (body[8] == 2) storeCrc(body, 108);
    return body;
}

std::string swapChunks(std::string body, std::size_t header, std::size_t a, std::size_t b) {
    const std::string first = body.substr(header + a * Box, Box);
    const std::string second = body.substr(header + b * Box, Box);
    body.replace(header + a * Box, Box, second);
    body.replace(header + b * Box, Box, first);
    return body;
}

struct DamageCase {
    std::string name;
    std::function<std::string()> make;
    locked::BatchResult::Outcome outcome;
    std::string message;  // a part of the message the batch ends with
};

using Outcome = locked::BatchResult::Outcome;

// What happens to either version's chunks, and the header fields both share.
std::vector<DamageCase> sharedCases(int v) {
    const std::size_t Header = strong::headerSize(static_cast<std::uint8_t>(v));
    const auto body = [v] { return original(v); };
    const std::string header = "the file is damaged (its header has been changed)";
    std::vector<DamageCase> cases = {
        {"magic", [=] { return flip(body(), 0); }, Outcome::Failed, "File format error, is not Kelvora V1.1 files!"},
        {"wrong password", body, Outcome::WrongPassword, "Password Error! ["},
        {"version with crc", [=] { return rewritten(body(), 8, 3); }, Outcome::Failed, "made by a newer Kelvora"},
        {"flags with crc", [=] { return rewritten(body(), 11, 1); }, Outcome::Failed, "made by a newer Kelvora"},
        {"kind E with crc", [=] { return rewritten(body(), 9, 'E'); }, Outcome::Failed,
         "the file is damaged (its header is a self-unlocking program's, not a locked file's)"},
        // A salt changed on purpose derives another key: a reader cannot
        // tell that from a wrong password.
        {"salt with crc", [=] { return rewritten(body(), 28, 'x'); }, Outcome::WrongPassword, "Password Error! ["},
        {"first chunk", [=] { return flip(body(), Header + 10); }, Outcome::Failed,
         "the file is damaged (part 1 of 6 fails its authentication check)"},
        {"middle chunk", [=] { return flip(body(), Header + 2 * Box + 500); }, Outcome::Failed,
         "the file is damaged (part 3 of 6 fails its authentication check)"},
        {"last chunk", [=] { return flip(body(), body().size() - 20); }, Outcome::Failed,
         "the file is damaged (part 6 of 6 fails its authentication check)"},
        {"last tag", [=] { return flip(body(), body().size() - 1); }, Outcome::Failed,
         "the file is damaged (part 6 of 6 fails its authentication check)"},
        {"chunks swapped", [=] { return swapChunks(body(), Header, 1, 2); }, Outcome::Failed,
         "the file is damaged (part 2 of 6 fails its authentication check)"},
        {"last chunk removed", [=] { return body().substr(0, Header + 5 * Box); }, Outcome::Failed,
         "the file is damaged (it ends early: the parts after part 5 of 5 are missing)"},
        {"byte appended", [=] { return body() + "x"; }, Outcome::Failed,
         "the file is damaged (part 6 of 6 fails its authentication check)"},
        {"cut inside the header", [=] { return body().substr(0, 50); }, Outcome::Failed,
         "the file is damaged (it ends inside its header)"},
        {"cut after the header", [=] { return body().substr(0, Header); }, Outcome::Failed,
         "the file is damaged (it ends right after its header)"},
        {"cut inside a chunk", [=] { return body().substr(0, Header + 2 * Box + 500); }, Outcome::Failed,
         "the file is damaged (part 3 of 3 fails its authentication check)"},
        {"cut inside a tag", [=] { return body().substr(0, Header + 2 * Box + 10); }, Outcome::Failed,
         "the file is damaged (it ends early, inside part 3 of 3)"},
    };
    for (const auto& [field, at] :
         std::initializer_list<std::pair<const char*, std::size_t>>{{"version", 8},
                                                                    {"kind", 9},
                                                                    {"kdf", 10},
                                                                    {"flags", 11},
                                                                    {"memory", 12},
                                                                    {"passes", 16},
                                                                    {"lanes", 20},
                                                                    {"chunk size", 24},
                                                                    {"salt", 28},
                                                                    {"crc of bytes 0..75", 76}}) {
        const std::size_t offset = at;
        cases.push_back(
            {std::string("header ") + field, [=] { return flip(body(), offset); }, Outcome::Failed, header});
    }
    for (std::size_t chunks = 1; chunks <= 5; ++chunks) {
        cases.push_back({"cut after chunk " + std::to_string(chunks),
                         [=] { return body().substr(0, Header + chunks * Box); }, Outcome::Failed,
                         "the file is damaged (it ends early: the parts after part " + std::to_string(chunks) + " of " +
                             std::to_string(chunks) + " are missing)"});
    }
    return cases;
}

// Version 1's key check, version 2's wrapped file key.
std::vector<DamageCase> keyCases() {
    const std::string header = "the file is damaged (its header has been changed)";
    std::vector<DamageCase> cases = {
        {"v1 header key check", [] { return flip(original(1), 44); }, Outcome::Failed, header},
        {"v1 key check with crc", [] { return rewritten(original(1), 50, 'k'); }, Outcome::WrongPassword,
         "Password Error! ["},
        {"v2 cut inside the second half of its header", [] { return original(2).substr(0, 100); }, Outcome::Failed,
         "the file is damaged (it ends inside its header)"},
        // The wrapped key is bound to the fields before it: one changed on
        // purpose leaves the key sealed, as a wrong password does.
        {"v2 chunk size with crc", [] { return rewritten(original(2), 25, 8); }, Outcome::WrongPassword,
         "Password Error! ["},
        {"v2 wrapped key with crc", [] { return rewritten(original(2), 50, 'k'); }, Outcome::WrongPassword,
         "Password Error! ["},
        {"v2 wrap tag with crc", [] { return rewritten(original(2), 85, 't'); }, Outcome::WrongPassword,
         "Password Error! ["},
        {"v2 wrap nonce with crc", [] { return rewritten(original(2), 100, 'n'); }, Outcome::WrongPassword,
         "Password Error! ["},
        // Unwraps, to another file's key, which does not open this file's chunks.
        {"v2 wrapped key of another file of the batch",
         [] {
             IndependentParams params;
             params.fileKey = "another file key, also 32 bytes.";
             params.wrapNonce = "other nonce!";
             const std::string other = independentSeal("x", "x", 0, "right", params);
             params.fileKey = IndependentParams().fileKey;
             params.wrapNonce = IndependentParams().wrapNonce;
             std::string mine = independentSeal(sampleContent(5000), "plan.doc", 0, "right", params);
             mine.replace(44, 32, other.substr(44, 32));
             mine.replace(80, 28, other.substr(80, 28));
             storeCrc(mine, 76);
             storeCrc(mine, 108);
             return mine;
         },
         Outcome::Failed, "the file is damaged (part 1 of 6 fails its authentication check)"},
    };
    for (const auto& [field, at] : std::initializer_list<std::pair<const char*, std::size_t>>{
             {"wrapped key", 44}, {"wrap tag", 80}, {"wrap nonce", 96}, {"crc of the whole header", 108}}) {
        const std::size_t offset = at;
        cases.push_back(
            {std::string("v2 header ") + field, [=] { return flip(original(2), offset); }, Outcome::Failed, header});
    }
    return cases;
}

std::vector<DamageCase> damageCases() {
    std::vector<DamageCase> cases = keyCases();
    for (const int version : {1, 2}) {
        for (DamageCase& damage : sharedCases(version)) {
            damage.name = "v" + std::to_string(version) + " " + damage.name;
            cases.push_back(std::move(damage));
        }
    }
    return cases;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StrongDamage, EveryDamageIsRefusedWithItsMessageAndLeavesNothing) {
    for (const DamageCase& damage : damageCases()) {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        TempDir tmp;
        const std::filesystem::path locked = dir / "a.kvr";
        writeBytes(locked, bytesOf(damage.make()));

        locked::BatchJob job;
        job.WorkList = {locked};
        job.BatchPassword = damage.name.ends_with("wrong password") ? "wrong" : "right";
        job.settings.TempFilePath = tmp.path().string();
        job.worker = locked::UnlockWorker;
        ProgressState progress;
        job.progress = &progress;
        const locked::BatchResult result = locked::BatchRunner::run(job);

        EXPECT_EQ(result.outcome, damage.outcome);
        EXPECT_NE(result.message.find(damage.message), std::string::npos) << result.message;
        EXPECT_EQ(result.failedFile, locked);
        EXPECT_TRUE(result.outputs.empty());
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kvr"});
        EXPECT_TRUE(namesIn(tmp.path()).empty());
    }
}

// A writer that seals what it was given after spoiling one byte of the
// compressed content: every chunk passes its check, but the zstd frame in
// them does not expand.
class SpoilingSeal final : public strong::Backend {
public:
    const char* name() const noexcept override { return "spoiling"; }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, strong::SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        strong::defaultBackend().argon2id(out, password, salt, memoryKiB, passes);
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        std::vector<std::uint8_t> spoiled(plain.begin(), plain.end());
        // Chunk 0 holds the 258-byte metadata record, then the zstd frame.
        if (nonce[10] == 0 && spoiled.size() > 300) spoiled[300] ^= 0xFF;
        strong::defaultBackend().seal(box, spoiled, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        return strong::defaultBackend().open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override { strong::defaultBackend().randomBytes(out); }
};

TEST(StrongDamage, CompressedContentThatDoesNotExpandIsDamage) {
    TempDir dir;
    TempDir tmp;
    const std::filesystem::path locked = dir / "a.kvr";
    writeBytes(locked, bytesOf(sealForTest(sampleContent(20000), "right", 2, "plan.doc", SpoilingSeal())));
    locked::BatchJob job;
    job.WorkList = {locked};
    job.BatchPassword = "right";
    job.settings.TempFilePath = tmp.path().string();
    job.worker = locked::UnlockWorker;
    ProgressState progress;
    job.progress = &progress;
    const locked::BatchResult result = locked::BatchRunner::run(job);
    EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Failed);
    EXPECT_NE(result.message.find("the file is damaged (its compressed content is not a valid zstd frame)"),
              std::string::npos)
        << result.message;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kvr"});
}

// A plaintext stream (metadata record and content) sealed as Kelvora seals
// one, whatever it holds.
std::string sealedStream(const std::string& plain) {
    strong::Header header;
    header.kdfParams = {TestMemoryKiB, TestPasses};
    header.chunkSize = TestChunkSize;
    strong::PasswordKey passwordKey = strong::derivePasswordKey("right", strong::freshSalt(), header.kdfParams);
    const strong::AeadKey fileKey = strong::sealFileKey(header, passwordKey);
    const strong::HeaderBytes headerBytes = header.serialize();
    MemoryStream out;
    out.writeExact(headerBytes.view());
    strong::SealingStream sealing(out, fileKey, headerBytes, header.chunkSize);
    sealing.writeExact(bytesOf(plain));
    sealing.finish();
    return textOf(out.bytes());
}

std::string deflated(const std::string& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
              content.size(), 6);
    out.resize(size);
    return out;
}

// Every chunk passes its check, but bytes follow the zlib stream: a few
// (read by the decoder along with the stream's end) or more than its input
// buffer holds. Either is refused and nothing is written.
TEST(StrongDamage, BytesAfterTheZlibStreamAreDamage) {
    const std::string record = textOf(strong::Metadata{2, strong::Codec::Zlib, "plan.doc"}.serialize());
    const std::string stream = deflated(sampleContent(4000));
    for (const std::size_t extra : {std::size_t{1}, std::size_t{3}, std::size_t{9}, std::size_t{300 * 1024}}) {
        SCOPED_TRACE(extra);
        TempDir dir;
        TempDir tmp;
        const std::filesystem::path locked = dir / "a.kvr";
        writeBytes(locked, bytesOf(sealedStream(record + stream + std::string(extra, 'x'))));
        locked::BatchJob job;
        job.WorkList = {locked};
        job.BatchPassword = "right";
        job.settings.TempFilePath = tmp.path().string();
        job.worker = locked::UnlockWorker;
        ProgressState progress;
        job.progress = &progress;
        const locked::BatchResult result = locked::BatchRunner::run(job);
        EXPECT_EQ(result.outcome, locked::BatchResult::Outcome::Failed);
        EXPECT_NE(result.message.find("the file is damaged (it holds data after the end of its content)"),
                  std::string::npos)
            << result.message;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kvr"});
        EXPECT_TRUE(namesIn(tmp.path()).empty());
    }
    // The same stream with nothing after it opens.
    TempDir dir;
    writeBytes(dir / "a.kvr", bytesOf(sealedStream(record + stream)));
    EXPECT_EQ(locked::checkLockedFile(dir / "a.kvr", "right"), locked::LockedFileCheck::Ok);
}

// The check the front ends run before a batch: format, password, and a
// damaged header named with the file, all before anything is written.
TEST(StrongDamage, CheckBeforeTheBatchTellsFormatPasswordAndDamage) {
    TempDir dir;
    const std::filesystem::path file = dir / "a.kvr";
    writeBytes(file, bytesOf(original(2)));
    EXPECT_EQ(locked::checkLockedFile(file, "right"), locked::LockedFileCheck::Ok);
    EXPECT_EQ(locked::checkLockedFile(file, "wrong"), locked::LockedFileCheck::PasswordError);

    writeBytes(file, bytesOf(flip(original(2), 30)));
    try {
        locked::checkLockedFile(file, "right");
        ADD_FAILURE() << "a damaged header passed the check";
    } catch (const kelvora::Exception& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": the file is damaged (its header has been changed)");
    }
    writeBytes(file, bytesOf(flip(original(2), strong::HeaderSizeV2 + 3)));
    EXPECT_THROW(locked::checkLockedFile(file, "right"), kelvora::Exception);

    // A program's body at the start of a file was put there by hand, or the
    // kind byte was changed with its CRC: damage either way, whatever the
    // password.
    writeBytes(file, bytesOf(sealForTest("x", "right", 0, "p", strong::defaultBackend(), strong::KindSelfUnlocking)));
    try {
        locked::checkLockedFile(file, "right");
        ADD_FAILURE() << "a program's body passed the check";
    } catch (const kelvora::Exception& error) {
        EXPECT_EQ(
            std::string(error.what()),
            file.string() + ": the file is damaged (its header is a self-unlocking program's, not a locked file's)");
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kvr"});
}

}  // namespace
}  // namespace kelvora::testing
