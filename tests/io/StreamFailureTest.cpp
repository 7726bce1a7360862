#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/FileStream.h"
#include "core/io/MemoryStream.h"

#include "FaultyStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kelvora {
namespace {

using crypto::AESKeySize;
using kelvora::ProgressState;
using test::FaultyStream;

std::vector<std::uint8_t> someBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::mt19937 generator(42);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::vector<std::uint8_t> payloadOf(const std::vector<std::uint8_t>& plain) {
    MemoryStream source(plain);
    MemoryStream dest;
    ProgressState progress;
    crypto::EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress);
    return dest.takeBytes();
}

template <class Operation>
void expectStreamError(Operation&& operation, const char* message) {
    try {
        operation();
        ADD_FAILURE() << "no exception";
    } catch (const EStreamError& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

// A dest that fills up after N bytes, at every stage of the payload: the
// length field, the first block, inside a chunk, at a chunk's end.
TEST(StreamFailureTest, FullDestIsAWriteErrorFromTheBlockLoop) {
    const auto plain = someBytes(crypto::CipherChunkBytes + 100);
    const auto full = payloadOf(plain);
    for (const std::int64_t limit :
         {0LL, 5LL, 8LL, 8LL + 16 + 3, 8LL + 4096, static_cast<long long>(full.size()) - 1}) {
        SCOPED_TRACE(limit);
        MemoryStream source(plain);
        FaultyStream dest({}, limit);
        ProgressState progress;
        expectStreamError([&] { crypto::EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress); },
                          "Stream write error");
        ASSERT_EQ(dest.size(), limit);
        EXPECT_TRUE(std::equal(dest.bytes().begin(), dest.bytes().end(), full.begin()));
    }
}

// The failed decryption leaves dest as the failure found it: it is neither
// cut to the plain length nor moved back.
TEST(StreamFailureTest, FullDestStopsDecryptionWithoutFixingUpDest) {
    const auto plain = someBytes(5000);
    MemoryStream source(payloadOf(plain));
    FaultyStream dest({}, 1000);
    ProgressState progress;
    expectStreamError(
        [&] { crypto::DecryptStreamAES(source, dest, "pw", source.size(), AESKeySize::Bits128, progress); },
        "Stream write error");
    EXPECT_EQ(dest.setSizeCalls(), 0);
    EXPECT_EQ(dest.size(), 1000);
    EXPECT_TRUE(std::equal(dest.bytes().begin(), dest.bytes().end(), plain.begin()));
}

// A source that ends before its size says: the whole blocks before the break
// are written, then the loop reports the short read.
TEST(StreamFailureTest, SourceEndingEarlyIsAReadError) {
    const auto plain = someBytes(1000);
    const auto full = payloadOf(plain);
    for (const std::int64_t available : {0LL, 10LL, 100LL, 999LL}) {
        SCOPED_TRACE(available);
        FaultyStream source(plain, FaultyStream::Unlimited, available);
        MemoryStream dest;
        ProgressState progress;
        expectStreamError([&] { crypto::EncryptStreamAES(source, dest, "pw", AESKeySize::Bits128, progress); },
                          "Stream read error");
        const auto wholeBlocks = std::min<std::int64_t>(available, 992) / 16 * 16;
        ASSERT_EQ(dest.size(), 8 + wholeBlocks);
        EXPECT_TRUE(std::equal(dest.bytes().begin(), dest.bytes().end(), full.begin()));
    }
}

// /dev/full fails every write with ENOSPC, as a full disk does.
TEST(StreamFailureTest, FullDiskThroughAFileStream) {
    std::unique_ptr<FileStream> disk;
    try {
        disk = std::make_unique<FileStream>("/dev/full", FileStream::Mode::ReadWrite, FileStream::Share::Any);
    } catch (const EStreamError&) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    MemoryStream source(someBytes(2 * crypto::CipherChunkBytes));
    ProgressState progress;
    expectStreamError([&] { crypto::EncryptStreamAES(source, *disk, "pw", AESKeySize::Bits128, progress); },
                      "Stream write error. No space left on device.");
}

}  // namespace
}  // namespace kelvora
