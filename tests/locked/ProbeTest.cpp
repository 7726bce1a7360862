// What probeLockedFile makes of the committed vectors, of programs built
// around them and of files that are no locked files: the front ends choose
// the password rule and the unlock's warnings from it before anything else.

#include "LockedTestSupport.h"
#include "core/io/MemoryStream.h"
#include "core/locked/UnlockWorker.h"
#include "core/strong/StrongErrors.h"
#include "core/strong/StrongFormat.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kelvora::locked {
namespace {

using testing::Bytes;

// Reads the file anew on each call, so a case may change its copy without touching another's.
Bytes golden(const std::string& name) {
    return testing::readByteVector(testing::goldenFolder() / name);
}

// count must not exceed the size of bytes: erasing past the end is undefined.
Bytes withoutFirst(Bytes bytes, std::size_t count) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    return bytes;
}

// A Kelvora 2 self-unlocking program: a program in front of the body, and
// the locator after it that gives the body's size (`claimedSize`).
Bytes strongProgram(const Bytes& body, std::uint64_t claimedSize) {
    // The parts lie back to back: 4000 filler bytes, the body, the locator. With a body of 100
    // bytes the locator starts at offset 4100.
    constexpr std::size_t stubSize = 4000;
    Bytes program(stubSize + body.size() + strong::LocatorSize, 0x90);
    std::copy(body.begin(), body.end(), program.begin() + stubSize);
    std::uint8_t* locator = program.data() + stubSize + body.size();
    // The locator opens with the same magic as the header. The size follows directly after it, so
    // LocatorSize must have room for the magic and 8 bytes.
    std::copy(strong::HeaderMagic.begin(), strong::HeaderMagic.end(), locator);
    // Writes the size with its lowest byte first: 1,000,000 is 0x0F4240 and becomes 40 42 0F
    // followed by five zero bytes.
    for (std::size_t i = 0; i < 8; ++i)
        locator[strong::HeaderMagic.size() + i] = static_cast<std::uint8_t>(claimedSize >> (8 * i));
    return program;
}

struct ProbeCase {
    std::string name;
    // A function rather than the bytes themselves, so a file is read when its case runs and a
    // failure there is reported under the case's name.
    std::function<Bytes()> bytes;
    LockedKind kind;
    bool unencrypted = false;
};

TEST(ProbeTest, TellsEachKindFromItsStartAndEnd) {
    // Two rows drop the first byte, for different reasons. In the V1.1 program the trailer at the
    // end stays whole, but the file is now a byte too short for the body size it states. In the
    // Kelvora 2 file the header's magic itself is broken. Either way the answer is NotLocked and
    // not an exception.
    const std::vector<ProbeCase> cases = {
        {"V1.1 encrypted", [] { return golden("e1c0.kvr"); }, LockedKind::Classic},
        {"V1.1 stored as it was", [] { return golden("e0c0.kvr"); }, LockedKind::Classic, true},
        {"V1.1 compressed, stored as it was", [] { return golden("e0c2.kvr"); }, LockedKind::Classic, true},
        {"V1.1 self-unlocking program's end", [] { return golden("e1c2.run-tail"); }, LockedKind::Classic},
        {"Kelvora 2 version 1", [] { return golden("strong-example.kvr"); }, LockedKind::Strong},
        {"Kelvora 2 version 2", [] { return golden("strong-example-v2.kvr"); }, LockedKind::Strong},
        {"Kelvora 2 self-unlocking program",
         [] {
             const Bytes body = golden("strong-example-v2.kvr");
             return strongProgram(body, body.size());
         },
         LockedKind::Strong},
        {"foreign text longer than a trailer", [] { return golden("golden.txt"); }, LockedKind::NotLocked},
        {"key box", [] { return golden("keybox.kbx"); }, LockedKind::NotLocked},
        {"shorter than a trailer", [] { return golden("strong-example.txt"); }, LockedKind::NotLocked},
        {"empty", [] { return Bytes(); }, LockedKind::NotLocked},
        {"V1.1 without its last byte",
         [] {
             // The trailer is found by counting back from the end, so one missing byte shifts all
             // its fields.
             Bytes bytes = golden("e1c0.kvr");
             bytes.pop_back();
             return bytes;
         },
         LockedKind::NotLocked},
        {"V1.1 program whose body size overruns the file", [] { return withoutFirst(golden("e1c2.run-tail"), 1); },
         LockedKind::NotLocked},
        {"Kelvora 2 without its header's first byte", [] { return withoutFirst(golden("strong-example.kvr"), 1); },
         LockedKind::NotLocked},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes());
        const LockedFileProbe probe = probeLockedFile(stream);
        EXPECT_EQ(probe.kind, c.kind);
        EXPECT_EQ(probe.unencrypted, c.unencrypted);
        // The probe has to rewind whatever the answer is, so that its caller can read the same
        // stream from the start.
        EXPECT_EQ(stream.position(), 0);
    }
}

TEST(ProbeTest, ALocatorThatPointsOutsideTheProgramIsDamage) {
    const Bytes body = golden("strong-example.kvr");
    // The locator's magic is in place but the size it states, 1,000,000, is more than the bytes in
    // front of it. The file has shown itself to be a Kelvora 2 program by then, so the probe
    // throws instead of answering NotLocked.
    MemoryStream stream(strongProgram(body, 1'000'000));
    EXPECT_THROW(probeLockedFile(stream), strong::EDamaged);
}

TEST(ProbeTest, ReadsAFileByItsPath) {
    const testing::TempDir dir;
    EXPECT_EQ(probeLockedFile(testing::goldenFolder() / "strong-example.kvr").kind, LockedKind::Strong);
    const LockedFileProbe plain = probeLockedFile(testing::goldenFolder() / "e0c1.kvr");
    EXPECT_EQ(plain.kind, LockedKind::Classic);
    EXPECT_TRUE(plain.unencrypted);
    // A file that cannot be opened is an error of its own and must not pass for one that is not
    // locked.
    EXPECT_THROW(probeLockedFile(dir / "missing.kvr"), EFOpenError);
}

}  // namespace
}  // namespace kelvora::locked
