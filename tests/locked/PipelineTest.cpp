// The two-thread unlock of an encrypted, compressed body, on both decoders:
// whole bodies come back, damaged ones fail (never a short success), and a
// cancel or a failure on either thread ends both.

#include "core/crypto/Compression.h"
#include "core/crypto/StreamCipher.h"
#include "core/io/Errors.h"
#include "core/io/MemoryStream.h"
#include "core/locked/UnlockWorker.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

namespace kelvora::locked {
namespace {

using Bytes = std::vector<std::uint8_t>;
using crypto::InflateEngine;

// The fixed seed makes each call with the same size return the same bytes, so a result can be
// compared with a second call's data. One run of 5000 bytes in three is random and hardly
// compresses; the other two cycle through 17 letters and compress well. Bytes 0 to 4999 are
// random, 5000 to 14999 letters, and 15000 starts the next random run.
Bytes content(std::size_t size) {
    std::mt19937 random(5);
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = (i / 5000) % 3 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>('a' + i % 17);
    return data;
}

Bytes zlibStream(const Bytes& data) {
    // compressBound gives the worst case for the buffer. compress2 then overwrites size with the
    // length it really wrote, and the resize below cuts off the unused rest.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

Bytes encrypted(const Bytes& plain) {
    MemoryStream in(plain);
    MemoryStream out;
    ProgressState progress;
    // The password must be the one restore() passes, or no body would come back.
    crypto::EncryptStreamAES(in, out, "pipeline", crypto::AESKeySize::Bits128, progress);
    return out.takeBytes();
}

// Lets errors from decryptAndInflate pass through, since the damage and cancel tests judge by the
// exception type. The caller owns progress, so it can set a cancel beforehand or look at the step
// text afterwards.
Bytes restore(const Bytes& body, InflateEngine engine, ProgressState& progress) {
    MemoryStream locked(body);
    MemoryStream out;
    decryptAndInflate(locked, static_cast<std::int64_t>(body.size()), out, "pipeline", progress, engine);
    return out.takeBytes();
}

const InflateEngine engines[] = {InflateEngine::Fast, InflateEngine::Zlib};

TEST(DecryptAndInflate, RestoresBodiesOfEverySizeOnBothDecoders) {
    // Empty content still makes a zlib stream with a header and a check, so size 0 runs through
    // both stages too.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1} << 20, (std::size_t{5} << 20) + 3}) {
        const Bytes data = content(size);
        Bytes stream = zlibStream(data);
        stream.insert(stream.end(), {1, 2, 3});  // after the end of the stream: never read
        for (const InflateEngine engine : engines) {
            ProgressState progress;
            EXPECT_EQ(restore(encrypted(stream), engine, progress), data) << size;
            EXPECT_EQ(progress.StepText(), "Decompressing...");
        }
    }
}

TEST(DecryptAndInflate, DamagedBodiesFailOnBothDecoders) {
    const Bytes stream = zlibStream(content(3u << 20));
    const struct {
        const char* fault;
        Bytes body;
        // Chooses the exception expected below: EAESError when true, EDecompressionError when
        // false.
        bool isCipherDamage;  // the payload's count itself is wrong
    } cases[] = {
        {"stream cut short", encrypted(Bytes(stream.begin(), stream.begin() + stream.size() / 2)), false},
        {"stream cut inside its check", encrypted(Bytes(stream.begin(), stream.end() - 1)), false},
        {"a cipher block changed",
         [&] {
             Bytes b = encrypted(stream);
             // One flipped bit a third of the way in leaves the count at the front intact, so the
             // damage has to show up while inflating.
             b[b.size() / 3] ^= 0x01;
             return b;
         }(),
         false},
        {"count larger than the ciphertext",
         [&] {
             Bytes b = encrypted(stream);
             // Byte 3 belongs to the count at the front of the body; 0x7f there makes it claim
             // more than the ciphertext holds.
             b[3] = 0x7f;
             return b;
         }(),
         true},
    };
    for (const InflateEngine engine : engines) {
        for (const auto& c : cases) {
            ProgressState progress;
            // An exception of another type passes both handlers and fails the test as well.
            try {
                restore(c.body, engine, progress);
                ADD_FAILURE() << c.fault << ": no error";
            } catch (const EDecompressionError&) {
                EXPECT_FALSE(c.isCipherDamage) << c.fault;
            } catch (const EAESError&) {
                EXPECT_TRUE(c.isCipherDamage) << c.fault;
            }
        }
    }
}

TEST(DecryptAndInflate, CancelEndsBothThreads) {
    const Bytes body = encrypted(zlibStream(content(8u << 20)));
    for (const InflateEngine engine : engines) {
        ProgressState progress;
        // Set before the work starts, so the outcome does not hang on timing. The throw reaches
        // the test only if the call returns, so a thread left waiting for the other would show as
        // a hang.
        progress.requestCancel();
        EXPECT_THROW(restore(body, engine, progress), EAESExitError);
    }
}

}  // namespace
}  // namespace kelvora::locked
