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

#include <array>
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
        crypto::ProgressState progress;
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
    crypto::ProgressState progress;
    reader.restore(out, progress);
    return textOf(out.bytes());
}

// Lengths around the chunk size: the plaintext stream is the 257-byte
// metadata record followed by the content, so a content of chunk - 257 bytes
// fills the first chunk exactly.
TEST(StrongFile, RoundTripsOverBoundaryLengthsAndEveryLevel) {
    const std::size_t first = TestChunkSize - strong::MetadataSize;
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, first - 1, first,
                               first + 1, first + TestChunkSize, first + TestChunkSize + 1, std::size_t{20000}}) {
        for (int level = 0; level <= 3; ++level) {
            SCOPED_TRACE("length " + std::to_string(length) + ", level " + std::to_string(level));
            const std::string content = sampleContent(length, static_cast<std::uint32_t>(length));
            const std::string body = sealForTest(content, "secret", level);
            strong::Metadata metadata;
            EXPECT_EQ(restoreWith(body, "secret", &metadata), content);
            EXPECT_EQ(metadata.compression, level);
            EXPECT_EQ(metadata.name, "plan.doc");
            if (level == 0) {
                // Chunks of exactly chunkSize + 16 bytes, the last one shorter.
                const std::size_t plain = strong::MetadataSize + length;
                const std::size_t chunks = (plain + TestChunkSize - 1) / TestChunkSize;
                EXPECT_EQ(body.size(), strong::HeaderSize + plain + chunks * strong::TagSize);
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
    const std::size_t first = slotText - strong::MetadataSize;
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
    const std::size_t chunks = (body.size() - strong::HeaderSize + box - 1) / box;
    body[strong::HeaderSize + damaged * box + 100] ^= 0x10;

    MemoryStream in(bytesOf(body));
    strong::StrongReader reader(in, {0, in.size()});
    ASSERT_TRUE(reader.unlock("secret"));
    MemoryStream out;
    crypto::ProgressState progress;
    try {
        reader.restore(out, progress);
        FAIL() << "a damaged chunk was accepted";
    } catch (const strong::EDamaged& error) {
        EXPECT_EQ(error.detail(), "part " + std::to_string(damaged + 1) + " of " + std::to_string(chunks) +
                                      " fails its authentication check");
    }
    EXPECT_LE(out.bytes().size(), damaged * TestChunkSize - strong::MetadataSize);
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
    crypto::ProgressState cancelledLock;
    cancelledLock.requestCancel();
    EXPECT_THROW(strong::writeStrongBody(source, sealed, request, "secret", cancelledLock), EAESExitError);
    EXPECT_LT(sealed.bytes().size(), content.size());

    MemoryStream in(bytesOf(sealForTest(content, "secret", 0)));
    strong::StrongReader reader(in, {0, in.size()});
    ASSERT_TRUE(reader.unlock("secret"));
    MemoryStream restored;
    crypto::ProgressState cancelledUnlock;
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

TEST(StrongFile, SaltIsFreshForEveryFile) {
    const std::string a = sealForTest("same", "same", 0);
    const std::string b = sealForTest("same", "same", 0);
    EXPECT_NE(a.substr(28, 16), b.substr(28, 16));
    EXPECT_NE(a.substr(80), b.substr(80));
}

TEST(StrongIndependent, ReaderFromTheDocumentOpensWhatKelvoraWrites) {
    for (int level = 0; level <= 3; ++level) {
        const std::string content = sampleContent(7000, static_cast<std::uint32_t>(level));
        const IndependentContent opened = independentOpen(sealForTest(content, "pw ✓", level, "r.bin"), "pw ✓");
        EXPECT_EQ(opened.content, content);
        EXPECT_EQ(opened.compression, level);
        EXPECT_EQ(opened.name, "r.bin");
        EXPECT_THROW(independentOpen(sealForTest(content, "pw", level), "wrong"), std::runtime_error);
    }
}

TEST(StrongIndependent, KelvoraOpensWhatTheDocumentWriterWrites) {
    for (int level = 0; level <= 3; ++level) {
        for (std::size_t length : {std::size_t{0}, std::size_t{767}, std::size_t{5000}}) {
            const std::string content = sampleContent(length, 3);
            const std::string body =
                independentSeal(content, "doc.pdf", level, "pw", TestMemoryKiB, TestPasses, TestChunkSize);
            strong::Metadata metadata;
            EXPECT_EQ(restoreWith(body, "pw", &metadata), content);
            EXPECT_EQ(metadata.name, "doc.pdf");
        }
    }
}

// The committed example, read by the document's reader: another writer can
// be checked against the same file.
TEST(StrongIndependent, CommittedExampleOpensWithItsPassword) {
    const std::string golden = std::string(KELVORA_SOURCE_DIR) + "/tests/golden/strong-example";
    std::string password = textOf(readFile(golden + ".password"));
    password = password.substr(0, password.find('\n'));
    const IndependentContent opened = independentOpen(textOf(readFile(golden + ".kvr")), password);
    EXPECT_EQ(opened.content, textOf(readFile(golden + ".txt")));
    EXPECT_EQ(opened.name, "notes.txt");
    EXPECT_EQ(opened.compression, 2);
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
