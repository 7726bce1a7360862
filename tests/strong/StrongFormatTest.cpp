// The Kelvora 2 primitives and format: both backends against RFC 8439 and
// against each other, round trips over boundary lengths and every level, and
// a reader written from docs/file-formats.md alone.

#include "core/locked/LockedFileTrailer.h"
#include "core/strong/Backend.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFile.h"
#include "tests/strong/IndependentStrong.h"
#include "tests/strong/StrongTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace kelvora::testing {
namespace {

using strong::Backend;

std::vector<std::uint8_t> readFile(const std::string& path) {
    return readByteVector(std::filesystem::path(path));
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

const Backend* const backends[] = {&strong::sodiumBackend(), &strong::gcryptBackend()};

// RFC 8439 section 2.8.2: the AEAD test vector ("Ladies and Gentlemen ...").
TEST(StrongBackend, ChaCha20Poly1305MatchesRfc8439OnBothBackends) {
    const std::string plain =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
        "would be it.";
    strong::AeadKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x80 + i);
    const strong::Nonce nonce = {0x07, 0, 0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47};
    const std::vector<std::uint8_t> ad = fromHex("50515253c0c1c2c3c4c5c6c7");
    for (const Backend* backend : backends) {
        SCOPED_TRACE(backend->name());
        std::vector<std::uint8_t> box(plain.size() + strong::TagSize);
        backend->seal(box, bytesOf(plain), key, nonce, ad);
        EXPECT_EQ(toHex(std::span(box).first(16)), "d31a8d34648e60db7b86afbc53ef7ec2");
        EXPECT_EQ(toHex(std::span(box).last(16)), "1ae10b594f09e26a7e902ecbd0600691");

        std::vector<std::uint8_t> opened(plain.size());
        ASSERT_TRUE(backend->open(opened, box, key, nonce, ad));
        EXPECT_EQ(textOf(opened), plain);
        box[5] ^= 1;
        EXPECT_FALSE(backend->open(opened, box, key, nonce, ad));
    }
}

TEST(StrongBackend, BothBackendsDeriveTheSameArgon2idOutput) {
    const std::array<std::uint8_t, strong::SaltSize> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<std::uint8_t> password = bytesOf("correct horse");
    std::array<std::uint8_t, 64> sodium{}, gcrypt{};
    strong::sodiumBackend().argon2id(sodium, password, salt, 256, 2);
    strong::gcryptBackend().argon2id(gcrypt, password, salt, 256, 2);
    EXPECT_EQ(toHex(sodium), toHex(gcrypt));
    std::array<std::uint8_t, 64> otherPasses{};
    strong::sodiumBackend().argon2id(otherPasses, password, salt, 256, 3);
    EXPECT_NE(toHex(sodium), toHex(otherPasses));
}

// Both backends, given the same salt, write the same file byte for byte.
class FixedRandom final : public Backend {
public:
    explicit FixedRandom(const Backend& inner) : inner_(inner) {}
    const char* name() const noexcept override { return inner_.name(); }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, strong::SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        inner_.argon2id(out, password, salt, memoryKiB, passes);
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        inner_.seal(box, plain, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        return inner_.open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override {
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(0xA0 + i);
    }

private:
    const Backend& inner_;
};

TEST(StrongBackend, BothBackendsWriteIdenticalFilesAndReadEachOther) {
    const std::string content = sampleContent(5000);
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const std::string bySodium = sealForTest(content, "pw", level, "a.txt", FixedRandom(strong::sodiumBackend()));
        const std::string byGcrypt = sealForTest(content, "pw", level, "a.txt", FixedRandom(strong::gcryptBackend()));
        EXPECT_EQ(bySodium, byGcrypt);

        MemoryStream in(bytesOf(bySodium));
        strong::StrongReader reader(in, {0, in.size()}, strong::gcryptBackend());
        ASSERT_TRUE(reader.unlock("pw"));
        MemoryStream out;
        ProgressState progress;
        reader.restore(out, progress);
        EXPECT_EQ(textOf(out.bytes()), content);
    }
}

std::string restoreWith(const std::string& body, const std::string& password, strong::Metadata* metadata = nullptr) {
    MemoryStream in(bytesOf(body));
    strong::StrongReader reader(in, {0, in.size()});
    if (!reader.unlock(password)) throw std::runtime_error("wrong password");
    if (metadata) *metadata = reader.metadata();
    MemoryStream out;
    ProgressState progress;
    reader.restore(out, progress);
    return textOf(out.bytes());
}

// Lengths around the chunk size: the plaintext stream is the 258-byte
// metadata record followed by the content, so a content of chunk - 257 bytes
// fills the first chunk exactly.
TEST(StrongFile, RoundTripsOverBoundaryLengthsAndEveryLevel) {
    const std::size_t first = TestChunkSize - strong::MetadataSizeV2;
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, first - 1, first,
                               first + 1, first + TestChunkSize, first + TestChunkSize + 1, std::size_t{20000}}) {
        // Level 0 stores; 1 to 3 with zstd and with zlib (Windows programs).
        for (int form = 0; form <= 6; ++form) {
            const int level = form <= 3 ? form : form - 3;
            const strong::Codec codec = form <= 3 ? strong::Codec::Zstd : strong::Codec::Zlib;
            SCOPED_TRACE("length " + std::to_string(length) + ", level " + std::to_string(level) + ", codec " +
                         std::to_string(static_cast<int>(codec)));
            const std::string content = sampleContent(length, static_cast<std::uint32_t>(length));
            const std::string body = sealForTest(content, "secret", level, "plan.doc", strong::defaultBackend(),
                                                 strong::KindLockedFile, codec);
            strong::Metadata metadata;
            EXPECT_EQ(restoreWith(body, "secret", &metadata), content);
            EXPECT_EQ(metadata.compression, level);
            EXPECT_EQ(metadata.codec, level == 0 ? strong::Codec::Stored : codec);
            EXPECT_EQ(metadata.name, "plan.doc");
            if (level == 0) {
                // Chunks of exactly chunkSize + 16 bytes, the last one shorter.
                const std::size_t plain = strong::MetadataSizeV2 + length;
                const std::size_t chunks = (plain + TestChunkSize - 1) / TestChunkSize;
                EXPECT_EQ(body.size(), strong::HeaderSizeV2 + plain + chunks * strong::TagSize);
            }
        }
    }
}

// The streams work on slots of 512 KiB of text (512 test chunks), four at a
// time: contents that end at and around a slot's end, and one that goes
// round the slots more than twice, come back whole on both backends.
TEST(StrongFile, RoundTripsAcrossTheStreamsSlots) {
    const strong::SlotLayout layout(TestChunkSize);
    const std::size_t slotText = layout.chunksPerSlot * TestChunkSize;
    const std::size_t ring = slotText * layout.slotCount;
    const std::size_t first = slotText - strong::MetadataSizeV2;
    for (const Backend* backend : backends) {
        for (std::size_t length : {first - 1, first, first + 1, first + slotText, 2 * ring + TestChunkSize / 2}) {
            SCOPED_TRACE(std::string(backend->name()) + ", length " + std::to_string(length));
            const std::string content = sampleContent(length, static_cast<std::uint32_t>(length));
            const std::string body = sealForTest(content, "secret", 0, "plan.doc", *backend);
            EXPECT_EQ(restoreWith(body, "secret"), content);
        }
    }
}

// A chunk that fails in a late slot is named, and no text of it or after it
// is handed on, even though the slots after it were already read and opened.
TEST(StrongFile, DamageInALateSlotStopsAtThatChunk) {
    const strong::SlotLayout layout(TestChunkSize);
    const std::size_t damaged = layout.chunksPerSlot * layout.slotCount + 3;
    std::string body = sealForTest(sampleContent(3 * 1024 * 1024), "secret", 0);
    const std::size_t box = TestChunkSize + strong::TagSize;
    const std::size_t chunks = (body.size() - strong::HeaderSizeV2 + box - 1) / box;
    body[strong::HeaderSizeV2 + damaged * box + 100] ^= 0x10;

    MemoryStream in(bytesOf(body));
    strong::StrongReader reader(in, {0, in.size()});
    ASSERT_TRUE(reader.unlock("secret"));
    MemoryStream out;
    ProgressState progress;
    try {
        reader.restore(out, progress);
        FAIL() << "a damaged chunk was accepted";
    } catch (const strong::EDamaged& error) {
        EXPECT_EQ(error.detail(), "part " + std::to_string(damaged + 1) + " of " + std::to_string(chunks) +
                                      " fails its authentication check");
    }
    EXPECT_LE(out.bytes().size(), damaged * TestChunkSize - strong::MetadataSizeV2);
}

// A cancel stops a lock and an unlock while chunks are still in the workers'
// hands, and the streams wind their workers down on the way out.
TEST(StrongFile, CancelStopsLockAndUnlockMidway) {
    const std::string content = sampleContent(3 * 1024 * 1024);
    MemoryStream source(bytesOf(content));
    MemoryStream sealed;
    strong::LockRequest request;
    request.kdf = {TestMemoryKiB, TestPasses};
    request.chunkSize = TestChunkSize;
    ProgressState cancelledLock;
    cancelledLock.requestCancel();
    EXPECT_THROW(strong::writeStrongBody(source, sealed, request, "secret", cancelledLock), EAESExitError);
    EXPECT_LT(sealed.bytes().size(), content.size());

    MemoryStream in(bytesOf(sealForTest(content, "secret", 0)));
    strong::StrongReader reader(in, {0, in.size()});
    ASSERT_TRUE(reader.unlock("secret"));
    MemoryStream restored;
    ProgressState cancelledUnlock;
    cancelledUnlock.requestCancel();
    EXPECT_THROW(reader.restore(restored, cancelledUnlock), EAESExitError);
    EXPECT_LT(restored.bytes().size(), content.size());
}

// A backend failure on a helper thread reaches the caller as itself.
class FailingSeal final : public Backend {
public:
    const char* name() const noexcept override { return "failing"; }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, strong::SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        strong::sodiumBackend().argon2id(out, password, salt, memoryKiB, passes);
    }
    void seal(std::span<std::uint8_t>, std::span<const std::uint8_t>, const strong::AeadKey&,
              const strong::Nonce& nonce, std::span<const std::uint8_t>) const override {
        if (nonce[10] == 3) throw Exception("sealing failed");
    }
    bool open(std::span<std::uint8_t>, std::span<const std::uint8_t>, const strong::AeadKey&, const strong::Nonce&,
              std::span<const std::uint8_t>) const override {
        return false;
    }
    void randomBytes(std::span<std::uint8_t> out) const override { std::fill(out.begin(), out.end(), 1); }
};

TEST(StrongFile, ABackendFailureOnAHelperThreadReachesTheCaller) {
    EXPECT_THROW(sealForTest(sampleContent(2 * 1024 * 1024), "secret", 0, "plan.doc", FailingSeal()), Exception);
}

TEST(StrongFile, LongAndNonAsciiPasswordsAndNamesRoundTrip) {
    const std::string longPassword = sampleContent(1024, 99);
    const std::string name(255, 'n');
    const std::string content = sampleContent(3000);
    for (const std::string& password : {longPassword, std::string("pässwörd ✓ 密码"), std::string("x")}) {
        strong::Metadata metadata;
        EXPECT_EQ(restoreWith(sealForTest(content, password, 2, name), password, &metadata), content);
        EXPECT_EQ(metadata.name, name);
    }
    // A password that differs in its last byte is a wrong password.
    std::string almost = longPassword;
    almost.back() ^= 1;
    EXPECT_THROW(restoreWith(sealForTest(content, longPassword, 0), almost), std::runtime_error);
}

// The key derivation runs in a child process: its count lives in memory that
// both processes share.
std::atomic<int>& sharedCount() {
    static std::atomic<int>* const count = [] {
        void* memory =
            ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::runtime_error("no shared memory for the count");
        return new (memory) std::atomic<int>(0);
    }();
    return *count;
}

// Counts the key derivations; everything else as libsodium does it.
class CountingBackend final : public Backend {
public:
    const char* name() const noexcept override { return "counting"; }
    void argon2id(std::span<std::uint8_t> out, std::span<const std::uint8_t> password,
                  std::span<const std::uint8_t, strong::SaltSize> salt, std::uint32_t memoryKiB,
                  std::uint32_t passes) const override {
        ++derivations;
        strong::sodiumBackend().argon2id(out, password, salt, memoryKiB, passes);
    }
    void seal(std::span<std::uint8_t> box, std::span<const std::uint8_t> plain, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        strong::sodiumBackend().seal(box, plain, key, nonce, ad);
    }
    bool open(std::span<std::uint8_t> plain, std::span<const std::uint8_t> box, const strong::AeadKey& key,
              const strong::Nonce& nonce, std::span<const std::uint8_t> ad) const override {
        return strong::sodiumBackend().open(plain, box, key, nonce, ad);
    }
    void randomBytes(std::span<std::uint8_t> out) const override { strong::sodiumBackend().randomBytes(out); }

    std::atomic<int>& derivations = sharedCount();
};

// The files of one batch: one key derivation to write them all and one to
// read them all back, one salt, but a key and a wrap nonce of their own.
std::vector<std::string> sealBatch(const std::vector<std::string>& contents, const std::string& password,
                                   const Backend& backend) {
    strong::BatchKey key;
    ProgressState progress;
    std::vector<std::string> bodies;
    for (const std::string& content : contents) {
        MemoryStream source(bytesOf(content));
        MemoryStream out;
        strong::LockRequest request;
        request.kdf = {TestMemoryKiB, TestPasses};
        request.chunkSize = TestChunkSize;
        strong::writeStrongBody(source, out, request, key.get(password, request.kdf, progress, backend), progress,
                                backend);
        bodies.push_back(textOf(out.bytes()));
    }
    return bodies;
}

std::string openWith(const std::string& body, const std::string& password, const Backend& backend) {
    MemoryStream in(bytesOf(body));
    strong::StrongReader reader(in, {0, in.size()}, backend);
    if (!reader.unlock(password)) return "wrong password";
    MemoryStream out;
    ProgressState progress;
    reader.restore(out, progress);
    return textOf(out.bytes());
}

TEST(StrongBatch, ABatchDerivesOnceAndNoKeyOrNonceServesTwoFiles) {
    strong::forgetRememberedKeys();
    CountingBackend backend;
    backend.derivations = 0;
    const std::vector<std::string> bodies = sealBatch({"same", "same", "same"}, "pw", backend);
    EXPECT_EQ(backend.derivations.load(), 1);
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        EXPECT_EQ(bodies[i].substr(28, 16), bodies[0].substr(28, 16)) << "one salt a batch";
        EXPECT_NE(bodies[i].substr(44, 32), bodies[0].substr(44, 32)) << "a wrapped key of its own";
        EXPECT_NE(bodies[i].substr(96, 12), bodies[0].substr(96, 12)) << "a wrap nonce of its own";
        EXPECT_NE(bodies[i].substr(strong::HeaderSizeV2), bodies[0].substr(strong::HeaderSizeV2))
            << "the same content under another file key";
    }
    backend.derivations = 0;
    for (const std::string& body : bodies)
        EXPECT_EQ(openWith(body, "pw", backend), "same");
    EXPECT_EQ(backend.derivations.load(), 1);
    // Another batch: another salt, another derivation each way.
    const std::vector<std::string> other = sealBatch({"other"}, "pw", backend);
    EXPECT_NE(other[0].substr(28, 16), bodies[0].substr(28, 16));
    EXPECT_EQ(openWith(other[0], "pw", backend), "other");
    EXPECT_EQ(backend.derivations.load(), 3);
    strong::forgetRememberedKeys();
}

// A remembered password key answers only for its own password, and each
// file's wrapped key is still checked: a file of the same salt and cost whose
// key was wrapped under another password does not open with the remembered
// one, and a wrong password is never remembered.
TEST(StrongBatch, ARememberedKeyNeverOpensAnotherPasswordsFile) {
    strong::forgetRememberedKeys();
    CountingBackend backend;
    backend.derivations = 0;
    IndependentParams params;
    const std::string mine = independentSeal("mine", "a", 0, "right", params);
    params.fileKey = "another file key, also 32 bytes.";
    const std::string theirs = independentSeal("theirs", "b", 0, "other", params);

    EXPECT_EQ(openWith(mine, "right", backend), "mine");
    EXPECT_EQ(openWith(theirs, "right", backend), "wrong password");
    EXPECT_EQ(backend.derivations.load(), 1) << "same salt, cost and password: remembered";
    EXPECT_EQ(openWith(theirs, "other", backend), "theirs");
    EXPECT_EQ(openWith(mine, "other", backend), "wrong password");
    EXPECT_EQ(backend.derivations.load(), 2);
    EXPECT_EQ(openWith(mine, "wrong", backend), "wrong password");
    EXPECT_EQ(openWith(mine, "wrong", backend), "wrong password");
    EXPECT_EQ(backend.derivations.load(), 4) << "a wrong password derives every time";
    strong::forgetRememberedKeys();
    EXPECT_EQ(openWith(mine, "right", backend), "mine");
    EXPECT_EQ(backend.derivations.load(), 5) << "forgotten";
    strong::forgetRememberedKeys();
}

// The wrap under a password key, as a key box would use it: bound bytes,
// nonce and key must all be the ones it was made with.
TEST(StrongKeyWrap, UnwrapsOnlyWithItsKeyNonceAndBoundBytes) {
    const strong::Salt salt{};
    strong::PasswordKey key = strong::derivePasswordKey("pw", salt, {TestMemoryKiB, TestPasses});
    const strong::AeadKey secret = strong::randomKey();
    const std::vector<std::uint8_t> bound = bytesOf("header fields");
    const strong::WrappedKeyRecord record = key.wrap(secret, bound);
    const strong::WrappedKeyRecord second = key.wrap(secret, bound);
    EXPECT_NE(record.nonce, second.nonce);
    EXPECT_EQ(key.unwrap(record, bound), secret);
    EXPECT_EQ(key.unwrap(second, bound), secret);
    EXPECT_FALSE(key.unwrap(record, bytesOf("header fieldz")));
    strong::WrappedKeyRecord changed = record;
    changed.nonce[3] ^= 1;
    EXPECT_FALSE(key.unwrap(changed, bound));
    changed = record;
    changed.sealed[40] ^= 1;
    EXPECT_FALSE(key.unwrap(changed, bound));
    const strong::PasswordKey other = strong::derivePasswordKey("pX", salt, {TestMemoryKiB, TestPasses});
    EXPECT_FALSE(other.unwrap(record, bound));
}

TEST(StrongIndependent, ReaderFromTheDocumentOpensWhatKelvoraWrites) {
    // zstd, as Kelvora writes; zlib, as it writes for Windows programs.
    for (const strong::Codec codec : {strong::Codec::Zstd, strong::Codec::Zlib}) {
        for (int level = 0; level <= 3; ++level) {
            SCOPED_TRACE("codec " + std::to_string(static_cast<int>(codec)) + ", level " + std::to_string(level));
            const std::string content = sampleContent(7000, static_cast<std::uint32_t>(level));
            const IndependentContent opened = independentOpen(
                sealForTest(content, "pw ✓", level, "r.bin", strong::defaultBackend(), strong::KindLockedFile, codec),
                "pw ✓");
            EXPECT_EQ(opened.content, content);
            EXPECT_EQ(opened.version, 2);
            EXPECT_EQ(opened.codec, level == 0 ? 0 : static_cast<int>(codec));
            EXPECT_EQ(opened.compression, level);
            EXPECT_EQ(opened.name, "r.bin");
            EXPECT_THROW(independentOpen(sealForTest(content, "pw", level), "wrong"), std::runtime_error);
        }
    }
}

// Both versions, and in version 2 both codecs: version 1 files written
// before the revision still open.
TEST(StrongIndependent, KelvoraOpensWhatTheDocumentWriterWrites) {
    const std::pair<int, int> forms[] = {{1, 1}, {2, 1}, {2, 2}};
    for (const auto& [version, codec] : forms) {
        for (int level = 0; level <= 3; ++level) {
            for (std::size_t length : {std::size_t{0}, std::size_t{767}, std::size_t{5000}}) {
                SCOPED_TRACE("version " + std::to_string(version) + ", codec " + std::to_string(codec) + ", level " +
                             std::to_string(level) + ", length " + std::to_string(length));
                const std::string content = sampleContent(length, 3);
                IndependentParams params;
                params.version = version;
                params.codec = codec;
                const std::string body = independentSeal(content, "doc.pdf", level, "pw", params);
                strong::Metadata metadata;
                EXPECT_EQ(restoreWith(body, "pw", &metadata), content);
                EXPECT_EQ(metadata.name, "doc.pdf");
                EXPECT_EQ(metadata.compression, level);
                EXPECT_THROW(restoreWith(body, "pW"), std::runtime_error);
            }
        }
    }
}

// The committed examples, one of each version, read by the document's
// reader and by Kelvora's: another writer can be checked against the same
// files.
TEST(StrongIndependent, CommittedExamplesOpenWithTheirPassword) {
    const std::string golden = std::string(KELVORA_SOURCE_DIR) + "/tests/golden/";
    const std::pair<const char*, int> examples[] = {{"strong-example", 1}, {"strong-example-v2", 2}};
    for (const auto& [example, version] : examples) {
        SCOPED_TRACE(example);
        std::string password = textOf(readFile(golden + "strong-example.password"));
        password = password.substr(0, password.find('\n'));
        const std::string body = textOf(readFile(golden + example + ".kvr"));
        const IndependentContent opened = independentOpen(body, password);
        EXPECT_EQ(opened.content, textOf(readFile(golden + "strong-example.txt")));
        EXPECT_EQ(opened.name, "notes.txt");
        EXPECT_EQ(opened.compression, 2);
        EXPECT_EQ(opened.version, version);
        EXPECT_EQ(opened.codec, version == 1 ? 1 : 2);
        // Version 1's example goes through kelvora-cli in StrongCliTest.
        if (version == 2) {
            EXPECT_EQ(restoreWith(body, password), opened.content);
        }
    }
}

// Today's V1.1 readers look for "Kelvora:1.1" in the last 325 bytes; a
// Kelvora 2 file never carries it there, whatever its size.
TEST(StrongIndependent, V11ReadersFindNoTrailerInAKelvora2File) {
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{400}, std::size_t{5000}}) {
        const std::string body = sealForTest(sampleContent(length), "pw", 0);
        ASSERT_GE(body.size(), locked::TrailerSize);  // never too short for their read
        MemoryStream stream(bytesOf(body));
        const locked::LockedFileTrailer trailer = locked::readTrailer(stream);
        EXPECT_FALSE(trailer.isLockedFile());
        EXPECT_FALSE(trailer.isSelfUnlocking());
        EXPECT_EQ(body.find("Kelvora:1.1"), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvora::testing
