// The committed vectors of tests/golden: each unlocks to its content through
// the library, matches what openssl and zlib make of it independently, and
// locking the same content with the same settings writes it again.

#include "LockedTestSupport.h"
#include "core/locked/LockWorker.h"
#include "core/locked/PathRules.h"
#include "core/locked/UnlockWorker.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

namespace kelvora::locked {
namespace {

using testing::Bytes;
using testing::goldenFolder;
using testing::GoldenVector;

class GoldenTest : public testing::BatchFixture {
protected:
    // Unlocks a copy of the golden file in the work folder; the restored bytes.
    Bytes unlockCopy(const std::string& name, const Bytes& locked, const std::string& password) {
        const BatchResult r = run(job({file(name, locked)}, UnlockWorker, password));
        EXPECT_EQ(r.outcome, BatchResult::Outcome::Finished) << r.message;
        if (r.outputs.size() != 1) return {};
        const Bytes restored = testing::readByteVector(r.outputs.front());
        std::filesystem::remove(r.outputs.front());
        std::filesystem::remove(dir / name);
        return restored;
    }
};

TEST_F(GoldenTest, EveryPairUnlocksAndMatchesTheIndependentComputation) {
    const auto vectors = testing::goldenVectors(".kvr");
    ASSERT_EQ(vectors.size(), 8u);
    for (const GoldenVector& v : vectors) {
        SCOPED_TRACE(v.file);
        const Bytes locked = testing::readByteVector(goldenFolder() / v.file);
        const Bytes content = testing::readByteVector(goldenFolder() / v.content);
        ASSERT_GT(locked.size(), TrailerSize);
        const Bytes body(locked.begin(), locked.end() - TrailerSize);
        const char encryption = static_cast<char>('0' + v.encryption);
        const char compression = static_cast<char>('0' + v.compression);
        EXPECT_EQ(Bytes(locked.end() - TrailerSize, locked.end()),
                  testing::handTrailer('F', encryption, compression, testing::verifierOf(v.password, temp), v.content,
                                       body.size()));
        const Bytes stored = v.encryption == 1 ? testing::opensslDecryptPayload(body, v.password, temp) : body;
        EXPECT_EQ(v.compression == 0 ? stored : testing::zlibUncompress(stored, content.size()), content);

        EXPECT_EQ(unlockCopy("copy.kvr", locked, v.password), content);
        EXPECT_EQ(checkLockedFile(goldenFolder() / v.file, "not-" + v.password), LockedFileCheck::PasswordError);

        // The stored form has one right answer; a compressed body depends on
        // zlib's choices, so only the stored ones are compared whole.
        if (v.compression == 0) {
            const auto source = file(v.content, content);
            ASSERT_EQ(run(job({source}, LockWorker, v.password, std::string(1, encryption), "0")).outcome,
                      BatchResult::Outcome::Finished);
            EXPECT_EQ(testing::readByteVector(lockedOutputPath(source)), locked);
            std::filesystem::remove(lockedOutputPath(source));
            std::filesystem::remove(source);
        }
    }
    expectNoTemporaries();
}

TEST_F(GoldenTest, SelfUnlockingTailUnlocksBehindAnyProgram) {
    const auto vectors = testing::goldenVectors(".run-tail");
    ASSERT_EQ(vectors.size(), 1u);
    const GoldenVector& v = vectors.front();
    const Bytes tail = testing::readByteVector(goldenFolder() / v.file);
    ASSERT_GT(tail.size(), TrailerSize);
    EXPECT_EQ(tail[tail.size() - TrailerSize + 1], 'E');  // Kind: a self-unlocking program
    const Bytes content = testing::readByteVector(goldenFolder() / v.content);
    // Whatever program stands before the body, the trailer's BodySize finds it.
    Bytes program = tail;
    program.insert(program.begin(), 4096, 0x7f);
    EXPECT_EQ(unlockCopy("prog.run", program, v.password), content);
    expectNoTemporaries();
}

}  // namespace
}  // namespace kelvora::locked
